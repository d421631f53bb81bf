// A change of customer the disk will not carry out: the documents folder, or the store file alone, cannot be
// written from a customer's log-out on, so their store can be neither removed nor handed over. The next
// person presented chats as on a full disk and is handed nothing of the previous customer's; once the disk
// allows, the previous customer's store goes and the next one's is theirs.
#include "entry/WidgetFiles.h"
#include "platform/foundation/FileManager.h"
#include "scenarios/ChatScreenScenarioFixture.h"
#include "scenarios/ScreenDriver.h"
#include "store/StoreConnection.h"
#include "support/ObservedHubConnection.h"
#include "support/ReadOnlyFolder.h"

#include <algorithm>
#include <memory>
#include <ostream>

namespace zorvane::testing {
namespace {

// What the disk refuses.
enum class Refusal { folder, storeFile };

struct HandoverCase {
    const char* name;
    Refusal refusal;
    // Whom the host presents after the log-out: another customer, or a visitor (no address).
    bool visitorNext;
};

// Named in test lists by their names, not their bytes.
void PrintTo(const HandoverCase& c, std::ostream* out) {
    *out << c.name;
}

class ChatScreenStoreHandoverTest : public ChatScreenScenarioTest,
                                    public ::testing::WithParamInterface<HandoverCase> {
  protected:
    static constexpr const char* otherEmail = "omar@example.test";
    static constexpr const char* otherName = "Omar Haddad";

    void SetUp() override {
        ChatScreenScenarioTest::SetUp();
        StoreConnection::invalidateAll();
    }

    // The host's screen, with the entry's screens sending through connections that note each message they
    // send.
    std::shared_ptr<ViewController> showObservedHost() {
        auto host = showHost();
        Kestrune::shared().setChatServices(
            ChatServices({.hubConnectionFactory = ObservedHubConnection::factory(
                              [sent = sent](const std::string& method, const boost::json::array& arguments) {
                                  for (auto& message : sentMessages(method, arguments))
                                      sent->push_back(std::move(message));
                              })}));
        return host;
    }

    std::unique_ptr<ReadOnlyFolder> refuse(Refusal refusal) {
        const auto path = refusal == Refusal::folder ? env.documents().path() : databasePath();
        auto made = std::make_unique<ReadOnlyFolder>(path, ReadOnlyFolder::Alone{});
        EXPECT_TRUE(made->made()) << "the disk could not be made to refuse";
        return made;
    }

    std::filesystem::path databasePath() const {
        return env.documents().path() / std::string(FileManager::storeFileName);
    }

    void closeScreen() {
        screen->close();
        ASSERT_TRUE(waitUntil([&] { return server->hubConnectionCount() == 0; }));
        screen.reset();
    }

    bool drawnDelivered(const std::string& text) {
        const auto shown = ScreenDriver(*screen).message(text);
        return shown && (shown->delivery == DrawnMessage::Delivery::delivered ||
                         shown->delivery == DrawnMessage::Delivery::read);
    }

    // The messages sent since `from` that name `email`, `conversationUid` or `customerId`, or read `text`.
    std::size_t sentNaming(std::size_t from, const std::string& email, const std::string& conversationUid,
                           std::int64_t customerId, const std::string& text) const {
        return static_cast<std::size_t>(std::count_if(
            sent->begin() + static_cast<std::ptrdiff_t>(from), sent->end(), [&](const SentMessage& m) {
                return m.email == email || m.conversationUid == conversationUid ||
                       (customerId != 0 && m.customerId == customerId) || m.text == text;
            }));
    }

    // Hub calls the server received since `from` that name `conversationUid` or read `text`.
    std::size_t callsNaming(std::size_t from, const std::string& conversationUid,
                            const std::string& text) const {
        const auto entries = server->state().sendsReceived().entries();
        return static_cast<std::size_t>(std::count_if(
            entries.begin() + static_cast<std::ptrdiff_t>(from), entries.end(), [&](const auto& entry) {
                return entry.conversationUid.is(conversationUid) || entry.content.is(text);
            }));
    }

    std::size_t storedIn(const std::string& conversationUid, const std::string& text) {
        const auto rows = store().getAllConversation(conversationUid);
        return static_cast<std::size_t>(
            std::ranges::count_if(rows, [&](const auto& row) { return row.content == text; }));
    }

    std::shared_ptr<std::vector<SentMessage>> sent = std::make_shared<std::vector<SentMessage>>();
};

// A writes (delivered) and leaves one text queued with the hub away, then logs out while the disk refuses.
// The next person presented, in the same process, sees and sends nothing of A's (not A's address,
// conversation or customer id, nor A's queued text), and their own text is delivered from memory; the store
// stays marked A's, never the next one's while A's rows are in it. Once the disk allows, A's store goes, the
// mark names the next person, and their text is stored. A presented again after that names nothing of theirs
// and sees nothing of theirs.
TEST_P(ChatScreenStoreHandoverTest, TheNextPersonIsHandedNothingOfThePreviousCustomers) {
    const auto& c = GetParam();
    const auto host = showObservedHost();
    const std::string delivered = "Mina's delivered text";
    const std::string queued = "Mina's queued text";
    const std::string next = "The next person's text";
    ASSERT_NO_FATAL_FAILURE(presentFor(host, customerName, customerEmail));
    const auto minasConversation = screen->conversationUuID;
    ScreenDriver(*screen).send(delivered);
    ASSERT_TRUE(advanceUntil([&] { return drawnDelivered(delivered); }, 10));
    const auto mina = server->state().findByEmail(customerEmail);
    ASSERT_TRUE(mina);
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
    ScreenDriver(*screen).send(queued);
    ASSERT_EQ(store().getAllUnSendNewChats().size(), 1u);
    ASSERT_NO_FATAL_FAILURE(closeScreen());

    auto refusal = refuse(c.refusal);
    Kestrune::shared().logOutUser();
    server->setHubOutage(false);
    const auto sentBefore = sent->size();
    const auto callsBefore = server->state().sendsReceived().entries().size();
    const std::string nextEmail = c.visitorNext ? "" : otherEmail;
    ASSERT_NO_FATAL_FAILURE(presentFor(host, c.visitorNext ? "" : otherName, nextEmail));
    const auto nextConversation = screen->conversationUuID;
    EXPECT_NE(nextConversation, minasConversation);
    if (!c.visitorNext) {
        ScreenDriver(*screen).send(next);
        EXPECT_TRUE(advanceUntil([&] { return drawnDelivered(next); }, 10))
            << "the next customer's text not delivered";
    }
    // Through the next flushes and a rejoin.
    letTimePass(25);
    server->dropHubConnections();
    ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 10));
    letTimePass(12);
    EXPECT_EQ(sentNaming(sentBefore, customerEmail, minasConversation, mina->customerId, queued), 0u)
        << "the next session sent something of Mina's";
    EXPECT_EQ(callsNaming(callsBefore, minasConversation, queued), 0u)
        << "the server was sent something of Mina's";
    EXPECT_EQ(timesSent(queued), 0u);
    EXPECT_EQ(ScreenDriver(*screen).count(delivered), 0u);
    EXPECT_EQ(ScreenDriver(*screen).count(queued), 0u);
    if (!c.visitorNext) EXPECT_EQ(timesSent(next), 1u);
    auto mark = readStoreMark(FileManager::defaultManager());
    EXPECT_EQ(mark.digest, CustomUserDefaultChat::addressDigest(customerEmail))
        << "the store was marked another's with Mina's rows in it";

    if (!c.visitorNext) {
        // Presented again while the disk still refuses: the same customer's session goes on, with what it
        // holds for the store.
        ASSERT_NO_FATAL_FAILURE(presentFor(host, otherName, otherEmail));
        EXPECT_TRUE(advanceUntil([&] { return drawnDelivered(next); }, 10));
        EXPECT_EQ(ScreenDriver(*screen).count(delivered), 0u);
    }

    refusal.reset();
    letTimePass(3);
    mark = readStoreMark(FileManager::defaultManager());
    EXPECT_EQ(mark.kind, c.visitorNext ? StoreMark::Kind::visitor : StoreMark::Kind::customer);
    EXPECT_EQ(mark.digest, CustomUserDefaultChat::addressDigest(nextEmail));
    EXPECT_EQ(storedIn(minasConversation, delivered), 0u);
    for (const auto& item : store().getAllUnSendNewChats())
        EXPECT_NE(item.message.value_or(""), queued);
    if (!c.visitorNext) {
        EXPECT_TRUE(advanceUntil([&] { return storedIn(screen->conversationUuID, next) == 1; }, 5))
            << "the next customer's text was not stored once the disk allowed";
        EXPECT_EQ(timesSent(next), 1u);
    }
    if (c.visitorNext) return;

    // Mina again: nothing of the other customer's is named, shown or stored for her.
    const auto omar = server->state().findByEmail(otherEmail);
    ASSERT_TRUE(omar);
    const auto sentBeforeMina = sent->size();
    const auto callsBeforeMina = server->state().sendsReceived().entries().size();
    ASSERT_NO_FATAL_FAILURE(presentFor(host, customerName, customerEmail));
    const std::string again = "Mina writes again";
    ScreenDriver(*screen).send(again);
    EXPECT_TRUE(advanceUntil([&] { return drawnDelivered(again); }, 10));
    letTimePass(3);
    EXPECT_NE(screen->conversationUuID, omar->conversationUid);
    EXPECT_EQ(sentNaming(sentBeforeMina, otherEmail, omar->conversationUid, omar->customerId, next), 0u)
        << "Mina's session sent something of the other customer's";
    EXPECT_EQ(callsNaming(callsBeforeMina, omar->conversationUid, next), 0u);
    EXPECT_EQ(ScreenDriver(*screen).count(next), 0u);
    EXPECT_EQ(storedIn(omar->conversationUid, next), 0u);
    EXPECT_EQ(serverCount(omar->conversationUid, again), 0u)
        << "Mina's text went into the other's conversation";
    EXPECT_EQ(serverCount(mina->conversationUid, again), 1u);
    Kestrune::shared().reset();
}

INSTANTIATE_TEST_SUITE_P(Refusals, ChatScreenStoreHandoverTest,
                         ::testing::Values(HandoverCase{"FolderAnotherCustomer", Refusal::folder, false},
                                           HandoverCase{"FolderAVisitor", Refusal::folder, true},
                                           HandoverCase{"StoreFileAnotherCustomer", Refusal::storeFile,
                                                        false},
                                           HandoverCase{"StoreFileAVisitor", Refusal::storeFile, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zorvane::testing
