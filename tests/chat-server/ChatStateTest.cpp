#include "ChatState.h"
#include "ChatStore.h"

#include "platform/foundation/UUID.h"
#include "support/StoredFileBytes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

namespace zorvane::chatserver::test {
namespace {

// 2024-05-06T10:30:00Z
const auto fixedNow = std::chrono::system_clock::time_point(std::chrono::seconds(1714991400));

// At most 100 stored bytes in all and 80 per customer; the tests here store no more than 60 for
// any one customer.
ServerConfig smallStore() {
    ServerConfig limits;
    limits.maxStoredFileBytes = 100;
    limits.maxStoredFileBytesPerCustomer = 80;
    return limits;
}

class ChatStateTest : public ::testing::Test {
  protected:
    // Read by the state's clock lambda on each call, so adding to it ages tokens at once.
    std::chrono::system_clock::time_point now = fixedNow;
    // Member order matters: now must exist before state's clock uses it, and state before customer
    // is opened on it.
    ChatState state{ChatSeed::standard(), [this] { return now; }, smallStore()};
    ConversationRef customer = state.openCustomer("Someone@Example.test", {}, "Sam").value();
};

TEST_F(ChatStateTest, CustomersAreFoundByEveryKey) {
    // A second open with the address in another case finds the same customer instead of adding
    // one.
    EXPECT_EQ(state.openCustomer("someone@example.test")->customerId, customer.customerId);
    // The second argument asks for a given conversation uid; it is already the fixture customer's,
    // so the newcomer gets another.
    const auto other = state.openCustomer("other@example.test", customer.conversationUid).value();
    EXPECT_NE(other.customerId, customer.customerId);
    EXPECT_NE(other.conversationUid, customer.conversationUid); // a taken id is not shared
    // The address is kept as first written, even though lookups fold its case.
    EXPECT_EQ(state.findByCustomerId(customer.customerId)->email, "Someone@Example.test");
    // Lookup by address ignores case.
    EXPECT_EQ(state.findByEmail("SOMEONE@example.test")->customerId, customer.customerId);
    EXPECT_EQ(state.findByConversationUid(customer.conversationUid)->customerId, customer.customerId);
    EXPECT_FALSE(state.findByEmail("nobody@example.test"));
    EXPECT_FALSE(state.findByConversationUid("nope"));
}

TEST_F(ChatStateTest, AddressesAreOneCustomerWhenTheyFoldAlikeInEveryLetter) {
    struct Case {
        const char* stored;
        const char* named;
        bool same;
    };
    // The same pairs cover case, an accent typed as a separate combining mark, ß against SS, Greek
    // capitals against small letters, and a ring above written both ways with the domain in
    // capitals. The two that differ are a plain u against ü and a different domain.
    for (const auto& c : {Case{"m\u00fcller@x.test", "M\u00dcLLER@x.test", true},
                          Case{"m\u00fcller@x.test", "mu\u0308ller@x.test", true}, // the accent typed apart
                          Case{"stra\u00dfe@x.test", "STRASSE@x.test", true},
                          Case{"\u03a3\u039f\u03a6\u0399\u0391@x.test", "\u03c3\u03bf\u03c6\u03b9\u03b1@x.test", true},
                          Case{"\u00c5sa@x.test", "A\u030asa@X.TEST", true},
                          Case{"muller@x.test", "m\u00fcller@x.test", false},
                          Case{"m\u00fcller@x.test", "m\u00fcller@y.test", false}}) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.named);
        // A fresh state per case keeps one case's customers from matching another's.
        ChatState fresh;
        const auto stored = fresh.openCustomer(c.stored).value();
        const auto named = fresh.findByEmail(c.named);
        EXPECT_EQ(named.has_value(), c.same);
        EXPECT_EQ(fresh.openCustomer(c.named)->customerId == stored.customerId, c.same);
        // The token is issued already bound to the stored address.
        const auto token = fresh.issueToken(ChatSeed::standard().channels.front(), c.stored).value();
        // A claim under the other spelling is granted exactly when the two fold alike.
        EXPECT_EQ(fresh.claim(token, c.named), c.same ? ChatState::Grant::granted : ChatState::Grant::forbidden);
        EXPECT_EQ(fresh.findByCustomerId(stored.customerId)->email, c.stored); // kept as written
    }
}

TEST_F(ChatStateTest, MessagesGetIncreasingIdsAndUtcTimestamps) {
    const auto a = state.addCustomerMessage({.conversationUid = customer.conversationUid, .content = "hi"});
    const auto b = state.addAgentMessage({.conversationUid = customer.conversationUid, .content = "hello"});
    const auto c = state.addCustomerMessage({.conversationUid = customer.conversationUid, .content = "thanks"});
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    EXPECT_LT(a->id, b->id);
    EXPECT_LT(b->id, c->id);
    // The fixed clock rendered as UTC with no offset or fractional seconds.
    EXPECT_EQ(a->timestamp, "2024-05-06T10:30:00");
    // Agent rows carry the customer's name from the fixture.
    EXPECT_EQ(b->customerName, "Sam");

    // Returns the rows after the given id, oldest first, leaving out the given one itself.
    const auto after = state.messagesAfter(customer.conversationUid, a->id);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].id, b->id);
    EXPECT_EQ(after[1].id, c->id);
    // A message for an unknown conversation is refused.
    EXPECT_FALSE(state.addAgentMessage({.conversationUid = "nope", .content = "x"}).ok());
}

TEST_F(ChatStateTest, ReadingMarksOnlyTheOtherSidesMessages) {
    const auto mine = state.addCustomerMessage({.conversationUid = customer.conversationUid, .content = "hi"});
    const auto theirs = state.addAgentMessage({.conversationUid = customer.conversationUid, .content = "hello"});
    // The customer reading marks only the agent's rows; the result lists the rows whose flag
    // changed.
    const auto changed = state.markRead(customer.conversationUid, /*readByCustomer=*/true);
    ASSERT_EQ(changed->size(), 1u);
    EXPECT_EQ(changed->front().id, theirs->id);
    EXPECT_TRUE(state.markRead(customer.conversationUid, true)->empty()); // nothing left unseen
    // The customer's own row is still unseen after the customer read.
    EXPECT_EQ(state.message(mine->id)->isSeen, false);
    // Marking by id ignores which side wrote the row and returns the updated row.
    EXPECT_EQ(state.markMessageRead(mine->id)->isSeen, true);
    // An unknown id gives no row.
    EXPECT_FALSE(state.markMessageRead(999999));
}

TEST_F(ChatStateTest, ResolvingAddsASystemRowAndACustomerMessageReopens) {
    // Resolving adds a row of type system carrying the given text and flags the conversation
    // resolved.
    const auto system = state.resolveConversation(customer.conversationUid, "Conversation resolved");
    ASSERT_TRUE(system.ok());
    EXPECT_EQ(system->type, "system");
    EXPECT_TRUE(state.findByEmail("someone@example.test")->resolved);
    // Feedback lands on that system row rather than adding a new one, as the matching ids show.
    const auto rated = state.recordFeedback(customer.conversationUid, 5, "great");
    ASSERT_TRUE(rated.ok());
    EXPECT_EQ(rated->id, system->id);
    EXPECT_EQ(rated->rating, 5);
    // A new customer message clears the resolved flag.
    ASSERT_TRUE(state.addCustomerMessage({.conversationUid = customer.conversationUid, .content = "again"}).ok());
    EXPECT_FALSE(state.findByEmail("someone@example.test")->resolved);
}

TEST_F(ChatStateTest, StoredFileNamesAreTheServers) {
    // The quotas are FileQuotaTest's.
    auto stored = state.storeFiles({{.bytes = std::vector<std::uint8_t>(60), .contentType = "image/png",
                                     .originalName = "../a.PNG"}}, "a");
    ASSERT_TRUE(stored.ok());
    const auto name = (*stored)[0].storedName;
    // 32 characters plus ".png": the extension is taken from the original in lower case, and
    // nothing else of the original name, such as "../", is used.
    EXPECT_EQ(name.size(), 32u + 4u);
    EXPECT_TRUE(name.ends_with(".png"));
    // The original name survives only as metadata on the stored file.
    EXPECT_EQ(state.file(name)->originalName, "../a.PNG");
    // The store's byte total counts the 60 bytes just written.
    EXPECT_EQ(state.storedFileBytes(), 60u);
}

TEST_F(ChatStateTest, TokensAreBoundToKnownChannels) {
    // A token for a channel the state does not know is refused.
    EXPECT_FALSE(state.issueToken("unknown"));
    state.addChannel("added");
    const auto token = state.issueToken("added");
    ASSERT_TRUE(token);
    EXPECT_EQ(state.channelOfToken(*token), "added");
    EXPECT_TRUE(state.acceptsToken(*token));
    // An empty string is never a valid token.
    EXPECT_FALSE(state.acceptsToken(""));
}

TEST_F(ChatStateTest, ATokenIsBoundToTheFirstCustomerItNamesAndExpires) {
    const auto token = state.issueToken(ChatSeed::standard().channels.front()).value();
    // A token issued without an address is bound to no one until it is first claimed.
    EXPECT_EQ(state.customerOfToken(token), std::nullopt);
    // The first claim binds the token to the address, whatever its case.
    EXPECT_EQ(state.claim(token, "Someone@EXAMPLE.test"), ChatState::Grant::granted);
    EXPECT_EQ(state.claim(token, "someone@example.test"), ChatState::Grant::granted);
    // Once bound, a claim for any other address is forbidden.
    EXPECT_EQ(state.claim(token, "other@example.test"), ChatState::Grant::forbidden);
    // The binding is kept under the folded, lower-case address.
    EXPECT_EQ(state.customerOfToken(token), "someone@example.test");
    // A token issued for an address is bound from the start, so another address is forbidden.
    const auto named = state.issueToken(ChatSeed::standard().channels.front(), "Other@example.test").value();
    EXPECT_EQ(state.claim(named, "someone@example.test"), ChatState::Grant::forbidden);

    // A customer made by a read who never wrote is forgotten with the tokens; one who wrote is kept.
    ASSERT_TRUE(state.addCustomerMessage({.conversationUid = customer.conversationUid, .content = "hi"}).ok());
    // Opened by a read only, with no message.
    ASSERT_TRUE(state.openCustomer("reader@example.test"));
    // Exactly one full lifetime later the token no longer counts, so its lifetime is not inclusive
    // of that instant.
    now += ServerConfig{}.tokenLifetime;
    EXPECT_FALSE(state.acceptsToken(token));
    // An expired token is reported as unknown, not as forbidden.
    EXPECT_EQ(state.claim(token, "someone@example.test"), ChatState::Grant::unknownToken);
    // prune drops the expired tokens and the customer who never wrote.
    state.prune();
    EXPECT_EQ(state.sizes().tokens, 0u);
    EXPECT_FALSE(state.findByEmail("reader@example.test"));
    EXPECT_TRUE(state.findByEmail("someone@example.test"));
    // Renewed the widget's way: a new token, bound again at its first use.
    const auto renewed = state.issueToken(ChatSeed::standard().channels.front()).value();
    EXPECT_EQ(state.claim(renewed, "someone@example.test"), ChatState::Grant::granted);
}

TEST_F(ChatStateTest, FullTablesGiveUpWhatNoCustomerNeeds) {
    ServerConfig limits;
    limits.maxTokens = 3;
    limits.maxCustomers = 2;
    ChatState small{ChatSeed::standard(), [this] { return now; }, limits};
    const auto channel = ChatSeed::standard().channels.front();
    const auto bound = small.issueToken(channel, "kept@example.test").value();
    std::vector<std::string> loose;
    // Eleven tokens go into three slots. The bound one stays, so at most two unbound ones remain;
    // the test checks that the newest stays and the oldest is gone.
    for (int i = 0; i < 10; ++i) loose.push_back(small.issueToken(channel).value());
    EXPECT_EQ(small.sizes().tokens, 3u);
    EXPECT_TRUE(small.acceptsToken(bound)); // the unbound ones gave way
    EXPECT_FALSE(small.acceptsToken(loose.front()));
    EXPECT_TRUE(small.acceptsToken(loose.back()));

    const auto writer = small.openCustomer("writer@example.test").value();
    ASSERT_TRUE(small.addCustomerMessage({.conversationUid = writer.conversationUid, .content = "hi"}).ok());
    // With the writer, this fills both customer slots.
    ASSERT_TRUE(small.openCustomer("reader@example.test"));
    ASSERT_TRUE(small.openCustomer("next@example.test")); // the reader, who never wrote, made room
    EXPECT_FALSE(small.findByEmail("reader@example.test"));
    const auto next = small.findByEmail("next@example.test").value();
    ASSERT_TRUE(small.addCustomerMessage({.conversationUid = next.conversationUid, .content = "hi"}).ok());
    EXPECT_FALSE(small.openCustomer("late@example.test")); // full of customers who wrote
    // An address of 300 characters is refused.
    EXPECT_FALSE(small.openCustomer(std::string(300, 'a')));
    // The writer and next are the two left.
    EXPECT_EQ(small.sizes().customers, 2u);
}

// A data folder of its own for each test, removed at its end.
class ChatStateStoreTest : public ChatStateTest {
  protected:
    // Removes the folder when the test ends, whatever it wrote there.
    ~ChatStateStoreTest() override { std::filesystem::remove_all(folder); }
    // Builds a fresh state with the same clock and quotas, then opens the fixture's folder. It
    // uses EXPECT rather than ASSERT because gtest's ASSERT needs a void function.
    std::unique_ptr<ChatState> reopened() {
        auto state = std::make_unique<ChatState>(ChatSeed::standard(), [this] { return now; }, smallStore());
        const auto opened = state->openStore(folder);
        EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().description());
        return state;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zorvane-chat-state-" + UUID::random().uuidString());
};

TEST_F(ChatStateStoreTest, AStateOpenedAgainOnItsFolderGoesOnWhereItStopped) {
    const auto channel = ChatSeed::standard().channels.front();
    std::string bound, unbound, storedName;
    std::int64_t lastId = 0;
    ConversationRef kept;
    {
        auto first = reopened();
        // Issued and bound before the customer exists.
        bound = first->issueToken(channel, "Kept@example.test").value();
        unbound = first->issueToken(channel).value();
        kept = first->openCustomer("Kept@example.test", {}, "Kim").value();
        ASSERT_TRUE(first->openCustomer("reader@example.test")); // never writes
        // Three bytes, well within both quotas.
        const auto files = first->storeFiles({{.bytes = {1, 2, 3}, .contentType = "image/png", .originalName = "a.png"}},
                                             "kept@example.test");
        ASSERT_TRUE(files.ok());
        storedName = (*files)[0].storedName;
        const auto mine = first->addCustomerMessage(
            {.conversationUid = kept.conversationUid, .content = "hello", .type = "file", .tempChatId = "t-1",
             .files = {FileDataModel{.documentName = storedName}}});
        ASSERT_TRUE(mine.ok());
        ASSERT_TRUE(first->addAgentMessage({.conversationUid = kept.conversationUid, .content = "hi"}).ok());
        // The agent reads, so the customer's rows are marked seen.
        first->markRead(kept.conversationUid, /*readByCustomer=*/false);
        ASSERT_TRUE(first->resolveConversation(kept.conversationUid, "Resolved").ok());
        const auto rated = first->recordFeedback(kept.conversationUid, 4, "fine");
        ASSERT_TRUE(rated.ok());
        lastId = rated->id;
        // The first run's base URL, which the second run must not reuse.
        first->setPublicBaseUrl("http://127.0.0.1:4000/");
    }

    auto second = reopened();
    second->setPublicBaseUrl("http://127.0.0.1:4001/");
    // The binding comes back under the folded address.
    EXPECT_EQ(second->customerOfToken(bound), "kept@example.test");
    EXPECT_TRUE(second->acceptsToken(unbound));
    EXPECT_EQ(second->customerOfToken(unbound), std::nullopt);
    const auto found = second->findByEmail("kept@example.test");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->customerId, kept.customerId);
    EXPECT_EQ(found->customerName, "Kim");
    EXPECT_TRUE(found->resolved);
    // Rows come back newest first: the rated system row, the agent's reply, then the customer's
    // file message.
    const auto page = second->historyPage(kept.customerId, 1, 10);
    ASSERT_EQ(page.rows.size(), 3u);
    EXPECT_EQ(page.rows[0].id, lastId);
    EXPECT_EQ(page.rows[0].rating, 4);
    EXPECT_EQ(page.rows[1].content, "hi");
    EXPECT_EQ(page.rows[2].content, "hello");
    EXPECT_EQ(page.rows[2].isSeen, true); // the agent's receipt
    ASSERT_TRUE(page.rows[2].files && page.rows[2].files->size() == 1);
    EXPECT_EQ(page.rows[2].files->front().url, "http://127.0.0.1:4001/files/" + storedName); // served where it runs now
    // The provisional id is read back too.
    EXPECT_EQ(second->messageWithTempChatId(kept.conversationUid, "t-1")->id, page.rows[2].id);
    ASSERT_TRUE(second->file(storedName));
    EXPECT_EQ(second->file(storedName)->length, 3u);
    // The file's bytes come back from the folder, not just its metadata.
    EXPECT_EQ(zorvane::testing::storedFileBytes(*second, storedName), std::string("\1\2\3"));
    EXPECT_EQ(second->storedFileBytes(), 3u);
    EXPECT_EQ(second->latestConversationUid(), kept.conversationUid);

    // Ids go on from where they were, never from the start again.
    const auto next = second->addCustomerMessage({.conversationUid = kept.conversationUid, .content = "again"});
    ASSERT_TRUE(next.ok());
    // The first id after reopening follows the last one stored before.
    EXPECT_EQ(next->id, lastId + 1);
    // Reopened by the new customer message.
    EXPECT_FALSE(second->findByEmail("kept@example.test")->resolved);
    // Customer ids go on past the reader's, even though the reader never wrote.
    EXPECT_GT(second->openCustomer("new@example.test")->customerId, second->findByEmail("reader@example.test")->customerId);

    // What is forgotten stays forgotten.
    now += ServerConfig{}.tokenLifetime;
    // Prunes the expired tokens and the never-writing reader, then closes the state so the third
    // one reads only the pruned folder.
    second->prune();
    second.reset();
    auto third = reopened();
    EXPECT_EQ(third->sizes().tokens, 0u);
    EXPECT_FALSE(third->findByEmail("reader@example.test"));
    EXPECT_TRUE(third->findByEmail("kept@example.test"));
}

// A file written by an older server: two customers under addresses that fold alike now, a token bound
// under the old key, and, as it was killed between its commits, id counters behind the rows and a
// customer without their conversation.
// A text is found by the provisional id it was sent under, in its own conversation only, the first row
// sent under an id answering for it: as rows are added, once and in a batch, after a customer who never
// wrote is forgotten and a newcomer takes their conversation id, and when the state is read back.
TEST_F(ChatStateStoreTest, ATextIsFoundByItsProvisionalIdAcrossAddsRemovalsAndRestarts) {
    auto state = reopened();
    // Two writers in separate conversations, then a reader given a chosen uid that is freed later.
    const auto uid = state->openCustomer("writer@example.test").value().conversationUid;
    const auto other = state->openCustomer("other@example.test").value().conversationUid;
    const auto freed = UUID::random().uuidString();
    ASSERT_EQ(state->openCustomer("reader@example.test", freed).value().conversationUid, freed);
    // Builds a customer text with an optional provisional id.
    const auto text = [](const std::string& conversation, const char* content, std::optional<std::string> id) {
        return CustomerMessage{.conversationUid = conversation, .content = content, .tempChatId = std::move(id)};
    };
    ASSERT_TRUE(state->addCustomerMessage(text(uid, "one", "t-1")).ok());
    // A second row under the same provisional id; lookups must still answer with the first one.
    ASSERT_TRUE(state->addCustomerMessage(text(uid, "one again", "t-1")).ok());
    // A batch mixing conversations, with one row that has no provisional id.
    ASSERT_TRUE(state->addCustomerMessages({text(uid, "two", "t-2"), text(other, "elsewhere", "t-3"), text(uid, "none", {})}).ok());
    ASSERT_TRUE(state->addAgentMessage({.conversationUid = uid, .content = "answer"}).ok());
    // The reader never wrote and is forgotten; a newcomer's conversation takes the id that was theirs.
    now += ServerConfig{}.tokenLifetime;
    // The reader never wrote, so prune forgets them and frees their conversation uid.
    state->prune();
    ASSERT_FALSE(state->findByEmail("reader@example.test"));
    // A newcomer asks for the freed uid and gets it.
    ASSERT_EQ(state->openCustomer("newcomer@example.test", freed).value().conversationUid, freed);
    ASSERT_TRUE(state->addCustomerMessage(text(freed, "newcomer's", "t-4")).ok());

    struct Case {
        std::string conversation;
        std::string tempChatId;
        std::optional<std::string> content;
    };
    // Each case gives the expected content, or nullopt where the lookup must find nothing.
    const Case cases[] = {
        {uid, "t-1", "one"},        {uid, "t-2", "two"},      {other, "t-3", "elsewhere"}, {uid, "t-3", std::nullopt},
        {other, "t-1", std::nullopt}, {freed, "t-4", "newcomer's"}, {uid, "t-4", std::nullopt}, {uid, "", std::nullopt},
        {"no-such-conversation", "t-1", std::nullopt},
    };
    // The first run checks the state as built. Then the state is closed and reopened, and the
    // second run checks the same cases as read back from the folder.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "as added" : "read back");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.conversation + " " + c.tempChatId);
            const auto row = state->messageWithTempChatId(c.conversation, c.tempChatId);
            EXPECT_EQ(row ? row->content : std::nullopt, c.content);
        }
        state.reset();
        state = reopened();
    }
}

TEST_F(ChatStateStoreTest, AnOlderFileKeepsItsCustomersAndNeverHandsOutAnIdTwice) {
    const auto channel = ChatSeed::standard().channels.front();
    ConversationRef first, second, lone;
    std::int64_t firstMessage = 0;
    std::string token;
    {
        // The state is closed at the end of this block so sqlite can open the file alone.
        auto state = reopened();
        first = state->openCustomer("m\u00fcller@x.test").value();
        firstMessage = state->addCustomerMessage({.conversationUid = first.conversationUid, .content = "first"})->id;
        second = state->openCustomer("other@x.test").value();
        ASSERT_TRUE(state->addCustomerMessage({.conversationUid = second.conversationUid, .content = "second"}).ok());
        token = state->issueToken(channel, "other@x.test").value();
        lone = state->openCustomer("lone@x.test").value();
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / ChatStore::fileName).c_str(), &db), SQLITE_OK);
    // Gives the second customer an address that folds like the first's and rebinds the token under
    // a non-folded key. It also rewrites the three id counters and deletes the lone customer's
    // conversation row.
    const auto sql = "UPDATE customers SET email = 'M\u00dcLLER@x.test' WHERE id = " + std::to_string(second.customerId) +
                     "; UPDATE tokens SET customer = 'm\u00dcller@x.test' WHERE token = '" + token +
                     "'; UPDATE counters SET value = 101 WHERE name = 'customer'; UPDATE counters SET value = 501 "
                     "WHERE name = 'conversation'; UPDATE counters SET value = 1001 WHERE name = 'message'; "
                     "DELETE FROM conversations WHERE uid = '" + lone.conversationUid + "';";
    // sqlite's own message is shown if the edit fails.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    auto state = reopened();
    // Both stay as they are; the first one found answers the address, and the token bound under the old key.
    EXPECT_EQ(state->findByEmail("M\u00dcLLER@x.test")->customerId, first.customerId);
    EXPECT_EQ(state->findByCustomerId(second.customerId)->email, "M\u00dcLLER@x.test");
    // The renamed customer keeps their history.
    EXPECT_EQ(state->historyPage(second.customerId, 1, 10).rows.at(0).content, "second");
    // The token bound under the old key is still granted to the folded-alike address.
    EXPECT_EQ(state->claim(token, "m\u00fcller@x.test"), ChatState::Grant::granted);
    // The customer without a conversation has an empty one again.
    const auto found = state->findByEmail("lone@x.test");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->customerId, lone.customerId);
    // The recreated conversation has no rows, so no pages.
    EXPECT_EQ(state->historyPage(lone.customerId, 1, 10).totalPages, 0);
    EXPECT_TRUE(state->addCustomerMessage({.conversationUid = found->conversationUid, .content = "back"}).ok());
    // New ids go on past the rows, not from the counters.
    const auto next = state->openCustomer("next@x.test").value();
    // New customer and conversation ids go past the highest existing ones, whatever the counters
    // say.
    EXPECT_GT(next.customerId, lone.customerId);
    EXPECT_GT(next.conversationId, found->conversationId);
    const auto row = state->addCustomerMessage({.conversationUid = next.conversationUid, .content = "next"});
    ASSERT_TRUE(row.ok());
    // The new message id lies past the ids already used, and the first message below still holds
    // its own content.
    EXPECT_GT(row->id, firstMessage + 1);
    EXPECT_EQ(state->message(firstMessage)->content, "first");
}

TEST_F(ChatStateStoreTest, TheFolderAndItsFilesAreTheOwnersOnly) {
    auto state = reopened();
    // Issuing a bound token makes the state write to its folder.
    ASSERT_TRUE(state->issueToken(ChatSeed::standard().channels.front(), "secret@example.test"));
    namespace fs = std::filesystem;
    // The folder's permission bits are exactly read, write and search for the owner.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        ++files;
        // No entry in the folder grants anything to group or others.
        EXPECT_EQ(entry.status().permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    }
    // At least one file must exist, or the loop would pass vacuously.
    EXPECT_GE(files, 1);
    EXPECT_TRUE(fs::exists(folder / ChatStore::fileName));
}

} // namespace
} // namespace zorvane::chatserver::test
