// A change of customer the disk will not carry out: the documents folder, or the store file alone, cannot be
// written from a customer's log-out on, so their store can be neither removed nor handed over. The next
// person presented chats as on a full disk and is handed nothing of the previous customer's; once the disk
// allows, the previous customer's store goes and the next one's is theirs.
#include "entry/CustomerSession.h"
#include "entry/StoreHandover.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/FileManager.h"
#include "scenarios/ChatScreenAttachmentsFixture.h"
#include "scenarios/ChatScreenScenarioFixture.h"
#include "scenarios/ScreenDriver.h"
#include "store/StoreConnection.h"
#include "support/ObservedHubConnection.h"
#include "support/ReadOnlyFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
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

class StoreHandoverScenario : public ChatScreenScenarioTest {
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

class ChatScreenStoreHandoverTest : public StoreHandoverScenario,
                                    public ::testing::WithParamInterface<HandoverCase> {};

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

// A change of customer that waits for the disk, for each way it refuses.
class ChatScreenWithheldStoreTest : public StoreHandoverScenario,
                                    public ::testing::WithParamInterface<Refusal> {
  protected:
    // Mina writes (delivered) and logs out while the disk refuses; Omar is presented in her place.
    void handOverToOmarWhileRefused(const std::shared_ptr<ViewController>& host,
                                    std::unique_ptr<ReadOnlyFolder>& refusal) {
        ASSERT_NO_FATAL_FAILURE(presentFor(host, customerName, customerEmail));
        ScreenDriver(*screen).send("Mina's text");
        ASSERT_TRUE(advanceUntil([&] { return drawnDelivered("Mina's text"); }, 10));
        ASSERT_NO_FATAL_FAILURE(closeScreen());
        refusal = refuse(GetParam());
        Kestrune::shared().logOutUser();
        ASSERT_NO_FATAL_FAILURE(presentFor(host, otherName, otherEmail));
        ASSERT_TRUE(storeHandoverPending());
    }

    std::size_t linesEqualTo(const std::string& text) const {
        const auto lines = log.lines();
        return static_cast<std::size_t>(std::ranges::count(lines, text));
    }
};

// What the next customer sends while the previous customer's store is withheld goes from memory: delivered
// while the hub is there, held while it is away. Once the store is handed over every one of those texts is in
// it: those the server took written as it took them, with their ids, and those it has not yet taken queued,
// then sent once and written so when the hub is back. Each is shown delivered at every later opening, with
// the server and without, and never sent again.
TEST_P(ChatScreenWithheldStoreTest, WhatTheNextCustomerSentMeanwhileIsStoredAsTheServerTookIt) {
    const auto host = showObservedHost();
    std::unique_ptr<ReadOnlyFolder> refusal;
    ASSERT_NO_FATAL_FAILURE(handOverToOmarWhileRefused(host, refusal));
    const std::vector<std::string> taken = {"Omar's first text", "Omar's second text", "Omar's third text"};
    for (const auto& text : taken) {
        ScreenDriver(*screen).send(text);
        ASSERT_TRUE(advanceUntil([&] { return drawnDelivered(text); }, 10)) << text;
    }
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
    const std::vector<std::string> waiting = {"Omar writes with the hub away",
                                              "Omar writes again with the hub away"};
    for (const auto& text : waiting)
        ScreenDriver(*screen).send(text);
    const auto conversation = screen->conversationUuID;

    refusal.reset();
    ASSERT_TRUE(advanceUntil([&] { return !storeHandoverPending(); }, 3));
    const auto storedAsTaken = [&](const std::string& text) {
        const auto onServer = server->state().messagesAfter(conversation, 0);
        const auto original = std::ranges::find(onServer, std::optional(text), &ConversationsByUUID::content);
        const auto rows = store().getAllConversation(conversation);
        const auto stored = std::ranges::find(rows, std::optional(text), &ConversationsByUUID::content);
        return original != onServer.end() && stored != rows.end() && stored->id == original->id &&
               stored->isFailed != true && storedIn(conversation, text) == 1;
    };
    const auto queued = [&](const std::string& text) {
        const auto items = store().getAllUnSendNewChats();
        return std::ranges::count(items, std::optional(text), &NewChatMessage::message) == 1 &&
               storedIn(conversation, text) == 1;
    };
    for (const auto& text : taken)
        EXPECT_TRUE(advanceUntil([&] { return storedAsTaken(text); }, 3))
            << text << " not stored as the server took it";
    for (const auto& text : waiting)
        EXPECT_TRUE(advanceUntil([&] { return queued(text); }, 3)) << text << " not queued in the store";
    server->setHubOutage(false);
    for (const auto& text : waiting)
        EXPECT_TRUE(advanceUntil([&] { return storedAsTaken(text); }, 20))
            << text << " not stored as the server took it";
    EXPECT_TRUE(store().getAllUnSendNewChats().empty());
    auto texts = taken;
    texts.insert(texts.end(), waiting.begin(), waiting.end());

    ASSERT_NO_FATAL_FAILURE(presentFor(host, otherName, otherEmail));
    letTimePass(12);
    for (const auto& text : texts) {
        EXPECT_TRUE(drawnDelivered(text)) << text << " with the server";
        EXPECT_EQ(ScreenDriver(*screen).count(text), 1u) << text;
    }
    ASSERT_NO_FATAL_FAILURE(leaveTheChat());
    stopServer();
    ASSERT_NO_FATAL_FAILURE(presentWithoutWaiting(host, otherName, otherEmail));
    letTimePass(12);
    for (const auto& text : texts) {
        const auto shown = ScreenDriver(*screen).message(text);
        ASSERT_TRUE(shown) << text;
        EXPECT_TRUE(shown->delivery == DrawnMessage::Delivery::delivered ||
                    shown->delivery == DrawnMessage::Delivery::read)
            << text << " shown " << deliveryName(shown->delivery) << " without the server";
        EXPECT_FALSE(shown->canResend) << text;
        EXPECT_EQ(timesSent(text), 1u) << text;
    }
    Kestrune::shared().reset();
}

// While the change waits, each try of it (one a second) fails without a word and makes nothing again: the
// store's path, which the session's workers read in every store call, stays as it is. The console says once
// that the change waits and once that it is carried out.
TEST_P(ChatScreenWithheldStoreTest, AChangeThatWaitsSaysSoOnceAndItsTriesTouchNothingTheWorkersRead) {
    const auto host = showObservedHost();
    std::unique_ptr<ReadOnlyFolder> refusal;
    ASSERT_NO_FATAL_FAILURE(handOverToOmarWhileRefused(host, refusal));
    const std::string waits = "The store cannot be handed over yet; it is withheld until it can be";
    // What a try would say: the store's path as it makes the store again, the removal it could not do, the
    // mark it could not move, the wait.
    const auto said = [&] {
        const auto lines = log.lines();
        return std::ranges::count_if(lines, [&](const std::string& line) {
            return line == databasePath().string() || line == "no database to delete" || line == waits ||
                   line.starts_with("could not");
        });
    };
    const auto saidBefore = said();
    letTimePass(8);
    EXPECT_TRUE(storeHandoverPending());
    EXPECT_EQ(said(), saidBefore) << "the tries said more, or made the store again";
    // Omar presented again while it waits: his session goes on, and nothing more is said of the change.
    ASSERT_NO_FATAL_FAILURE(presentFor(host, otherName, otherEmail));
    letTimePass(3);
    refusal.reset();
    EXPECT_TRUE(advanceUntil([&] { return !storeHandoverPending(); }, 3));
    letTimePass(3);
    EXPECT_EQ(linesEqualTo(waits), 1u);
    EXPECT_EQ(linesEqualTo("The store is handed over"), 1u);
    EXPECT_EQ(readStoreMark(FileManager::defaultManager()).digest,
              CustomUserDefaultChat::addressDigest(otherEmail));
    Kestrune::shared().reset();
}

INSTANTIATE_TEST_SUITE_P(Refusals, ChatScreenWithheldStoreTest,
                         ::testing::Values(Refusal::folder, Refusal::storeFile), [](const auto& info) {
                             return std::string(info.param == Refusal::folder ? "Folder" : "StoreFile");
                         });

// The previous customer's files in the widget's folders, which the disk keeps at their log-out, go with their
// store once the change of customer is carried out; the next customer's, made meanwhile, stay.
class ChatScreenHandoverFilesTest : public ChatScreenAttachmentsTest {
  protected:
    // What a file is, apart from its name: its inode and its birth, which tells a new file from one given a
    // freed inode. None once it is gone.
    using Identity = std::optional<std::pair<std::uint64_t, std::int64_t>>;
    static Identity identityOf(const std::filesystem::path& path) {
        struct statx status {};
        if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &status) != 0)
            return std::nullopt;
        return std::pair(std::uint64_t{status.stx_ino},
                         std::int64_t{status.stx_btime.tv_sec} * 1'000'000'000 + status.stx_btime.tv_nsec);
    }

    // A regular file of the widget's folders, as it is there.
    struct KeptFile {
        std::filesystem::path path;
        Identity identity;
    };

    std::vector<KeptFile> widgetFiles() const {
        std::vector<KeptFile> kept;
        for (const auto name : widgetFolderNames) {
            std::error_code error;
            for (std::filesystem::recursive_directory_iterator it(documents() / std::string(name), error),
                 end;
                 !error && it != end; it.increment(error))
                if (it->is_regular_file()) kept.push_back({it->path(), identityOf(it->path())});
        }
        return kept;
    }

    bool inFolder(const std::vector<KeptFile>& files, std::string_view folder) const {
        return std::ranges::any_of(files, [&](const KeptFile& file) {
            return *std::filesystem::relative(file.path, documents()).begin() == folder;
        });
    }

    std::filesystem::path documents() const { return env.documents().path(); }

    // `folder` and everything in it can be read but not written, while what this gives lives.
    static std::vector<std::unique_ptr<ReadOnlyFolder>> readOnlyTree(const std::filesystem::path& folder) {
        std::vector<std::unique_ptr<ReadOnlyFolder>> made;
        made.push_back(std::make_unique<ReadOnlyFolder>(folder));
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            if (it->is_directory()) made.push_back(std::make_unique<ReadOnlyFolder>(it->path()));
        for (const auto& one : made)
            EXPECT_TRUE(one->made()) << "the disk could not be made to refuse";
        return made;
    }

    // The agent sends a document, and the customer opens it (fetched into the downloads folder).
    void openAgentsDocument(const std::string& name) {
        const auto kept = server->state().storeFiles(
            {{.bytes = bytesOf(document(name)), .contentType = "application/pdf", .originalName = name}});
        ASSERT_TRUE(kept);
        const auto sent = server->injectAgentMessage(
            {.conversationUid = screen->conversationUuID,
             .content = name,
             .type = "file",
             .files = {FileDataModel{
                 .type = "pdf", .documentName = kept->front().storedName, .documentOriginalName = name}}});
        ASSERT_TRUE(sent.ok());
        ASSERT_TRUE(waitUntil([&] { return screen->conversationArrayList.indexOfId(sent->id).has_value(); }));
        // Fetched under the name the server keeps it by, into the customer's downloads.
        const auto downloads = *ownWidgetFolder(FileManager::defaultManager(), downloadsFolderName);
        const auto opened = [&] {
            std::error_code error;
            for (std::filesystem::directory_iterator it(downloads, error), end; !error && it != end;
                 it.increment(error))
                if (it->path().filename().string().ends_with(kept->front().storedName)) return true;
            return false;
        };
        ASSERT_FALSE(opened());
        screen->chatTableView.lock()->userSelectsRow(
            IndexPath(static_cast<int>(*screen->conversationArrayList.indexOfId(sent->id)), 0));
        ASSERT_TRUE(advanceUntil(opened, 10)) << name << " was not opened";
    }

    static std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }
    static std::string contents(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The row shown under `tempChatId` is stored once, with the server's id.
    bool storedAsSent(const std::string& tempChatId) {
        const auto* shown = row(tempChatId);
        const auto rows = store().getAllConversation(screen->conversationUuID);
        return shown && shown->id != 0 && std::ranges::count_if(rows, [&](const ConversationsByUUID& stored) {
                                              return stored.tempChatId == tempChatId &&
                                                     stored.id == shown->id && stored.isFailed != true;
                                          }) == 1;
    }

    bool delivered(const std::string& tempChatId) const {
        const auto* shown = row(tempChatId);
        return shown && shown->id != 0 && shown->isFailed != true;
    }
};

// One fault: the widget's documents tree cannot be written from Mina's log-out into Omar's session. Mina had
// opened an agent's document, attached a document (its preview copy kept) and recorded a voice message; none
// of it can go at her log-out. Omar writes while the change waits; the widget's folders heal first, and Omar
// opens a document, attaches one (its preview copy written where Mina's was) and records; then the documents
// folder heals and the change is carried out: nothing of Mina's is left, and all of Omar's is.
TEST_F(ChatScreenHandoverFilesTest, TheHandoverTakesThePreviousCustomersFilesAndNoneOfTheNextOnes) {
    const auto host = showHost();
    ASSERT_NO_FATAL_FAILURE(presentFor(host, customerName, customerEmail));
    const auto statement = sendAttachment(Kind::document, "statement.pdf");
    const auto voice = sendAttachment(Kind::voice, "");
    ASSERT_TRUE(advanceUntil([&] { return delivered(statement) && delivered(voice); }, 30));
    ASSERT_NO_FATAL_FAILURE(openAgentsDocument("agreement.pdf"));
    const auto minas = widgetFiles();
    for (const auto folder : {downloadsFolderName, previewsFolderName, recordingsFolderName})
        ASSERT_TRUE(inFolder(minas, folder)) << "nothing of Mina's in " << folder;
    ASSERT_NO_FATAL_FAILURE(leaveTheChat());

    std::vector<std::unique_ptr<ReadOnlyFolder>> widgetFolders;
    for (const auto name : widgetFolderNames)
        if (std::filesystem::is_directory(documents() / std::string(name)))
            std::ranges::move(readOnlyTree(documents() / std::string(name)),
                              std::back_inserter(widgetFolders));
    std::optional<ReadOnlyFolder> documentsFolder(std::in_place, documents(), ReadOnlyFolder::Alone{});
    ASSERT_TRUE(documentsFolder->made());
    Kestrune::shared().logOutUser();
    for (const auto& file : minas)
        ASSERT_TRUE(std::filesystem::exists(file.path)) << "the disk let go of " << file.path;

    ASSERT_NO_FATAL_FAILURE(presentFor(host, "Omar Haddad", "omar@example.test"));
    ScreenDriver(*screen).send("Omar writes");
    EXPECT_TRUE(advanceUntil([&] { return ScreenDriver(*screen).message("Omar writes").has_value(); }, 10));
    widgetFolders.clear();
    const auto invoice = sendAttachment(Kind::document, "invoice.pdf");
    const auto omarsVoice = sendAttachment(Kind::voice, "");
    ASSERT_TRUE(advanceUntil([&] { return delivered(invoice) && delivered(omarsVoice); }, 30));
    ASSERT_NO_FATAL_FAILURE(openAgentsDocument("terms.pdf"));
    ASSERT_TRUE(storeHandoverPending()) << "the change did not wait";
    std::vector<KeptFile> omars;
    for (const auto& file : widgetFiles())
        if (!std::ranges::any_of(minas, [&](const KeptFile& mina) {
                return mina.path == file.path && mina.identity == file.identity;
            }))
            omars.push_back(file);
    for (const auto folder : {downloadsFolderName, previewsFolderName, recordingsFolderName})
        ASSERT_TRUE(inFolder(omars, folder)) << "nothing of Omar's in " << folder;

    documentsFolder.reset();
    ASSERT_TRUE(advanceUntil([&] { return !storeHandoverPending(); }, 3));
    for (const auto& file : minas)
        EXPECT_NE(identityOf(file.path), file.identity) << "Mina's " << file.path << " is left";
    for (const auto& file : omars)
        EXPECT_EQ(identityOf(file.path), file.identity) << "Omar's " << file.path << " went with Mina's";
    // What Omar sent meanwhile is the store's now, as the server took it.
    for (const auto& id : {invoice, omarsVoice})
        EXPECT_TRUE(advanceUntil([&] { return storedAsSent(id); }, 10)) << "Omar's attachment not stored";
    EXPECT_TRUE(advanceUntil([&] { return store().unkeptSends().empty(); }, 10));
    Kestrune::shared().reset();
}

// A visitor's voice message the server refused (a visitor has no address) waits, failed, for a resend that reads
// its recording. The visitor signs in as Omar while the documents folder refuses the store's mark, and Omar records
// a voice message of his own while the change waits: his recordings folder is made. Once the folder heals, the
// change is carried out: the visitor's recording joins Omar's beside his own, and its row, sent again from the
// drawn cell, goes with its bytes.
TEST_F(ChatScreenHandoverFilesTest, AVisitorsFilesJoinTheFilesTheCustomerMadeWhileTheSignInWaited) {
    const auto host = showHost();
    ASSERT_NO_FATAL_FAILURE(presentFor(host, "", ""));
    const auto visitorsVoice = sendAttachment(Kind::voice, "");
    ASSERT_TRUE(advanceUntil([&] { return row(visitorsVoice) && row(visitorsVoice)->isFailed == true; }, 30));
    const auto visitors = widgetFiles();
    ASSERT_TRUE(inFolder(visitors, recordingsFolderName)) << "no recording of the visitor's";
    ASSERT_NO_FATAL_FAILURE(leaveTheChat());

    std::optional<ReadOnlyFolder> documentsFolder(std::in_place, documents(), ReadOnlyFolder::Alone{});
    ASSERT_TRUE(documentsFolder->made());
    ASSERT_NO_FATAL_FAILURE(presentFor(host, "Omar Haddad", "omar@example.test"));
    ASSERT_TRUE(storeHandoverPending()) << "the change did not wait";
    letTimePass(2);
    const auto omarsVoice = sendAttachment(Kind::voice, "");
    ASSERT_TRUE(advanceUntil([&] { return delivered(omarsVoice); }, 30));
    const auto omars = *ownWidgetFolder(FileManager::defaultManager(), recordingsFolderName);
    ASSERT_TRUE(std::filesystem::is_directory(omars)) << "Omar's recordings folder was not made";

    documentsFolder.reset();
    ASSERT_TRUE(advanceUntil([&] { return !storeHandoverPending(); }, 3));
    for (const auto& file : visitors) {
        const auto moved = omars / file.path.filename();
        EXPECT_EQ(identityOf(moved), file.identity) << "the visitor's " << file.path.filename() << " is not Omar's";
    }
    EXPECT_FALSE(std::filesystem::exists(documents() / std::string(recordingsFolderName) / "visitor"));

    // Opened again, the visitor's voice message is Omar's to send, with its recording.
    ASSERT_NO_FATAL_FAILURE(presentFor(host, "Omar Haddad", "omar@example.test"));
    const auto index = screen->conversationArrayList.indexOfTempChatId(visitorsVoice);
    ASSERT_TRUE(index) << "the visitor's voice message is not shown";
    const auto table = screen->chatTableView.lock();
    table->setVisibleRange(static_cast<int>(*index), 1);
    const auto cell = std::dynamic_pointer_cast<AudioPlayerTVCell>(table->cellForRow(IndexPath(static_cast<int>(*index), 0)));
    ASSERT_TRUE(cell);
    const auto resend = cell->buttonResend.lock();
    ASSERT_TRUE(resend && !resend->isHidden()) << "no resend offered";
    resend->simulateTap();
    EXPECT_TRUE(advanceUntil([&] { return delivered(visitorsVoice); }, 30)) << "sent without its recording";
    Kestrune::shared().reset();
}

// Two files of one name and other bytes never keep a change of owner waiting. A visitor attaches a document (its
// preview's copy written) and records a voice message the server refuses; they sign in as Omar while the documents
// folder refuses; Omar attaches another document (his preview's copy under the same name) and holds a recording
// under the visitor's recording's name, as an earlier version named two recordings of one second. Once the folder
// is given back the change is carried out: Omar's preview stays and the visitor's goes; both recordings stay, and
// the visitor's voice message, sent again, goes with the visitor's recording.
TEST_F(ChatScreenHandoverFilesTest, SameNamedFilesOfOtherBytesKeepNoChangeWaiting) {
    const auto host = showHost();
    ASSERT_NO_FATAL_FAILURE(presentFor(host, "", ""));
    const auto statement = sendAttachment(Kind::document, "statement.pdf");
    const auto visitorsVoice = sendAttachment(Kind::voice, "");
    ASSERT_TRUE(advanceUntil([&] { return row(visitorsVoice) && row(visitorsVoice)->isFailed == true; }, 30));
    const auto previews = documents() / std::string(previewsFolderName);
    const auto visitorsPreview = previews / "visitor" / "sample.pdf";
    ASSERT_TRUE(std::filesystem::exists(visitorsPreview)) << "no preview of the visitor's";
    std::vector<std::filesystem::path> visitorsRecordings;
    for (const auto& entry :
         std::filesystem::directory_iterator(documents() / std::string(recordingsFolderName) / "visitor"))
        visitorsRecordings.push_back(entry.path());
    ASSERT_EQ(visitorsRecordings.size(), 1u);
    const auto visitorsRecording = visitorsRecordings.front();
    const auto visitorsIdentity = identityOf(visitorsRecording);
    const auto visitorsLength = std::filesystem::file_size(visitorsRecording);
    ASSERT_NO_FATAL_FAILURE(leaveTheChat());

    std::optional<ReadOnlyFolder> documentsFolder(std::in_place, documents(), ReadOnlyFolder::Alone{});
    ASSERT_TRUE(documentsFolder->made());
    ASSERT_NO_FATAL_FAILURE(presentFor(host, "Omar Haddad", "omar@example.test"));
    ASSERT_TRUE(storeHandoverPending()) << "the change did not wait";
    const auto invoice = sendAttachment(Kind::document, "invoice.pdf");
    ASSERT_TRUE(advanceUntil([&] { return delivered(invoice); }, 30));
    const auto omarsPreview = *ownWidgetFolder(FileManager::defaultManager(), previewsFolderName) / "sample.pdf";
    ASSERT_TRUE(std::filesystem::exists(omarsPreview)) << "no preview of Omar's";
    ASSERT_NE(contents(omarsPreview), contents(visitorsPreview)) << "the two previews are alike";
    const auto omarsRecordings = *ownWidgetFolder(FileManager::defaultManager(), recordingsFolderName);
    const auto omarsRecording = omarsRecordings / visitorsRecording.filename();
    std::filesystem::create_directories(omarsRecordings);
    std::ofstream(omarsRecording, std::ios::binary) << "Omar's recording of the same second";
    const auto omarsPreviewIdentity = identityOf(omarsPreview);
    const auto omarsIdentity = identityOf(omarsRecording);

    documentsFolder.reset();
    ASSERT_TRUE(advanceUntil([&] { return !storeHandoverPending(); }, 3)) << "the change still waits";
    EXPECT_EQ(identityOf(omarsPreview), omarsPreviewIdentity) << "Omar's preview went";
    EXPECT_FALSE(std::filesystem::exists(previews / "visitor"));
    EXPECT_EQ(identityOf(omarsRecording), omarsIdentity) << "Omar's recording went";
    EXPECT_FALSE(std::filesystem::exists(documents() / std::string(recordingsFolderName) / "visitor"));
    bool visitorsKept = false;
    for (const auto& entry : std::filesystem::directory_iterator(omarsRecordings))
        visitorsKept = visitorsKept || identityOf(entry.path()) == visitorsIdentity;
    EXPECT_TRUE(visitorsKept) << "the visitor's recording is lost";

    // Opened again, the visitor's voice message goes with the visitor's recording, not Omar's of its name.
    ASSERT_NO_FATAL_FAILURE(presentFor(host, "Omar Haddad", "omar@example.test"));
    const auto index = screen->conversationArrayList.indexOfTempChatId(visitorsVoice);
    ASSERT_TRUE(index) << "the visitor's voice message is not shown";
    ASSERT_TRUE(screen->conversationArrayList.indexOfTempChatId(statement)) << "the visitor's document is not shown";
    const auto table = screen->chatTableView.lock();
    table->setVisibleRange(static_cast<int>(*index), 1);
    const auto cell =
        std::dynamic_pointer_cast<AudioPlayerTVCell>(table->cellForRow(IndexPath(static_cast<int>(*index), 0)));
    ASSERT_TRUE(cell);
    const auto resend = cell->buttonResend.lock();
    ASSERT_TRUE(resend && !resend->isHidden()) << "no resend offered";
    resend->simulateTap();
    ASSERT_TRUE(advanceUntil([&] { return delivered(visitorsVoice); }, 30)) << "sent without its recording";
    const auto sent = server->state().message(row(visitorsVoice)->id);
    ASSERT_TRUE(sent && !sent->files.value_or(std::vector<FileDataModel>{}).empty());
    const auto kept = server->state().file(sent->files->front().documentName.value_or(""));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->length, visitorsLength) << "sent with Omar's recording";
    Kestrune::shared().reset();
}

struct FilesLeftCase {
    const char* name;
    // The change is carried out by a chat opened from a notification in a later process, rather than by the
    // retry of the process that waited for it.
    bool laterByNotification;
};

void PrintTo(const FilesLeftCase& c, std::ostream* out) {
    *out << c.name;
}

class ChatScreenHandoverFilesLeftTest : public ChatScreenHandoverFilesTest,
                                        public ::testing::WithParamInterface<FilesLeftCase> {};

// Mina opens an agent's document and logs out while her downloads folder cannot be written: her store goes,
// but the file stays. The handover completes only once the previous customer's files can go: while the file
// is there, Omar, presented next, chats from memory, the mark still names Mina and the store is not his. Once
// the folder heals, the change is carried out, in the same process or by a chat opened from a notification in
// a later one (which tells Mina's files by the folders they lie in): nothing of Mina's is left and the store
// is Omar's.
TEST_P(ChatScreenHandoverFilesLeftTest, TheHandoverCompletesOnlyOnceThePreviousCustomersFilesCanGo) {
    const auto host = showHost();
    ASSERT_NO_FATAL_FAILURE(presentFor(host, customerName, customerEmail));
    ASSERT_NO_FATAL_FAILURE(openAgentsDocument("agreement.pdf"));
    const auto minas = widgetFiles();
    ASSERT_TRUE(inFolder(minas, downloadsFolderName));
    ASSERT_NO_FATAL_FAILURE(leaveTheChat());
    auto refusing = readOnlyTree(documents() / std::string(downloadsFolderName));
    Kestrune::shared().logOutUser();
    for (const auto& file : minas)
        ASSERT_TRUE(std::filesystem::exists(file.path)) << "the disk let go of " << file.path;

    const std::string omar = "omar@example.test";
    ASSERT_NO_FATAL_FAILURE(presentFor(host, "Omar Haddad", omar));
    ScreenDriver(*screen).send("Omar writes");
    EXPECT_TRUE(advanceUntil([&] { return ScreenDriver(*screen).message("Omar writes").has_value(); }, 10));
    letTimePass(3);
    EXPECT_TRUE(storeHandoverPending()) << "handed over with Mina's files still there";
    EXPECT_EQ(readStoreMark(FileManager::defaultManager()).digest,
              CustomUserDefaultChat::addressDigest(customerEmail))
        << "the mark names Omar with Mina's files still there";

    if (GetParam().laterByNotification) {
        // The process ends with the change still waiting; the next one is opened from a notification.
        ASSERT_NO_FATAL_FAILURE(leaveTheChat());
        abandonStoreHandover();
        CustomerSession::endCurrent();
        refusing.clear();
        Kestrune::shared().presentChatViewControllerFromNotification(host);
        screen = Kestrune::shared().liveChatScreen();
        ASSERT_TRUE(screen);
        EXPECT_TRUE(advanceUntil([&] { return isOnline(); }, 10));
    } else {
        refusing.clear();
        EXPECT_TRUE(advanceUntil([&] { return !storeHandoverPending(); }, 3));
    }
    for (const auto& file : minas)
        EXPECT_NE(identityOf(file.path), file.identity) << "Mina's " << file.path << " is left";
    EXPECT_FALSE(storeHandoverPending());
    EXPECT_EQ(readStoreMark(FileManager::defaultManager()).digest,
              CustomUserDefaultChat::addressDigest(omar));
    Kestrune::shared().reset();
}

INSTANTIATE_TEST_SUITE_P(Refusals, ChatScreenHandoverFilesLeftTest,
                         ::testing::Values(FilesLeftCase{"InThisProcess", false},
                                           FilesLeftCase{"LaterByANotification", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Omar sends a document while Mina's store, which her log-out could not remove, is withheld: delivered from
// memory, it leaves nothing in the widget's outgoing folder, neither its copy nor the Send's record, though
// the store that would have held its row stays withheld.
TEST_F(ChatScreenHandoverFilesTest, ADocumentSentWhileTheStoreIsWithheldLeavesNoCopyOnceDelivered) {
    const auto host = showHost();
    ASSERT_NO_FATAL_FAILURE(presentFor(host, customerName, customerEmail));
    ASSERT_NO_FATAL_FAILURE(leaveTheChat());
    ReadOnlyFolder refusing(documents() / std::string(FileManager::storeFileName), ReadOnlyFolder::Alone{});
    ASSERT_TRUE(refusing.made());
    Kestrune::shared().logOutUser();
    ASSERT_NO_FATAL_FAILURE(presentFor(host, "Omar Haddad", "omar@example.test"));
    ASSERT_TRUE(storeHandoverPending());
    const auto invoice = sendAttachment(Kind::document, "invoice.pdf");
    ASSERT_TRUE(advanceUntil([&] { return delivered(invoice); }, 30));
    letTimePass(3);
    ASSERT_TRUE(storeHandoverPending());
    const auto outgoing = documents() / std::string(outgoingFolderName);
    std::vector<std::filesystem::path> left;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(outgoing, error), end; !error && it != end;
         it.increment(error))
        if (!it->is_directory()) left.push_back(it->path());
    EXPECT_EQ(left, std::vector<std::filesystem::path>{}) << "left in the outgoing folder once delivered";
    Kestrune::shared().reset();
}

// Whom the chat is opened for once the process in which the change waited has ended.
enum class NextStart { sameCustomer, notificationForThem, previousOwner, visitor, anotherCustomer };

struct WaitedWorkCase {
    const char* name;
    Refusal refusal;
    NextStart next;
    // The change that waits: Mina's log-out with Omar presented next, or a visitor's sign-in as Omar.
    bool signIn = false;
};

void PrintTo(const WaitedWorkCase& c, std::ostream* out) { *out << c.name; }

class ChatScreenWorkWhileTheChangeWaitsTest : public ChatScreenHandoverFilesTest,
                                              public ::testing::WithParamInterface<WaitedWorkCase> {
  protected:
    // The process ends: what memory held goes with it, the change that waited among it, and the disk is given
    // back before the next one starts.
    void endTheProcess(std::optional<ReadOnlyFolder>& refusal) {
        ASSERT_NO_FATAL_FAILURE(leaveTheChat());
        abandonStoreHandover();
        CustomerSession::endCurrent();
        StoreConnection::invalidateAll();
        refusal.reset();
    }

    // The tempChatId of the customer's own row that reads `text`.
    std::string idOfText(const std::string& text) const {
        for (const auto& shown : screen->conversationArrayList)
            if (shown.content == text && shown.isFromWidget == true) return shown.tempChatId.value_or("");
        return {};
    }

    // How many of the server's rows, in whichever customer's conversation, carry `tempChatId`.
    std::size_t atTheServer(const std::string& tempChatId) const {
        std::size_t found = 0;
        for (const auto* email : {customerEmail, omar, ines}) {
            const auto conversation = server->state().findByEmail(email);
            if (!conversation) continue;
            for (const auto& row : server->state().messagesAfter(conversation->conversationUid, 0))
                if (row.tempChatId == tempChatId) ++found;
        }
        return found;
    }

    static constexpr const char* omar = "omar@example.test";
    static constexpr const char* ines = "ines@example.test";
};

// Mina writes and leaves; her log-out meets a disk that refuses it (the documents folder, or the store file), and
// Omar is presented while the change waits; or a visitor writes and signs in as Omar while the documents folder
// refuses. With the hub away Omar types a text, records a voice message and sends a document and a photo, and the
// process ends with all four on their way. The disk is given back. At the next start Omar, or a chat opened from a
// notification for him, is shown each of them and sends each once, under his address, into his conversation; a
// file is not uploaded again. The previous owner, a visitor or another customer is shown none of them, none of
// them reaches the server, and nothing of Omar's is left in the widget's folders.
TEST_P(ChatScreenWorkWhileTheChangeWaitsTest, WhatTheNextOwnerMadeMeanwhileReachesTheServerAtTheirNextStartOnly) {
    const auto& c = GetParam();
    const auto host = showHost();
    // The previous owner's own attachments make the widget's folders that Omar's work goes into.
    if (c.signIn) {
        ASSERT_NO_FATAL_FAILURE(presentFor(host, "", ""));
        const auto visitors = sendAttachment(Kind::document, "statement.pdf");
        const auto visitorsVoice = sendAttachment(Kind::voice, "");
        // A visitor's files are refused by the server, for want of an address: they wait for a resend.
        ASSERT_TRUE(advanceUntil([&] { return row(visitors) && row(visitors)->isFailed == true && row(visitorsVoice) &&
                                              row(visitorsVoice)->isFailed == true; },
                                 30));
    } else {
        ASSERT_NO_FATAL_FAILURE(presentFor(host, customerName, customerEmail));
        const auto minas = sendAttachment(Kind::document, "statement.pdf");
        const auto minasVoice = sendAttachment(Kind::voice, "");
        ASSERT_TRUE(advanceUntil([&] { return delivered(minas) && delivered(minasVoice); }, 30));
    }
    ASSERT_NO_FATAL_FAILURE(leaveTheChat());
    std::optional<ReadOnlyFolder> refusal(std::in_place,
                                          c.refusal == Refusal::folder
                                              ? documents()
                                              : documents() / std::string(FileManager::storeFileName),
                                          ReadOnlyFolder::Alone{});
    ASSERT_TRUE(refusal->made());
    if (!c.signIn) Kestrune::shared().logOutUser();
    ASSERT_NO_FATAL_FAILURE(presentFor(host, "Omar Haddad", omar));
    ASSERT_TRUE(storeHandoverPending()) << "the change did not wait";

    server->setHubOutage(true);
    ASSERT_TRUE(advanceUntil([&] { return !isOnline(); }, 10));
    const std::string text = "Omar writes while the change waits";
    ScreenDriver(*screen).send(text);
    std::vector<std::string> made = {idOfText(text)};
    ASSERT_FALSE(made.front().empty()) << "the text is not shown";
    for (const auto kind : {Kind::voice, Kind::document, Kind::photo})
        made.push_back(sendAttachment(kind, kind == Kind::document ? "invoice.pdf" : ""));
    // Each is on its way: the files uploaded, their messages waiting for the hub with the text.
    const auto onItsWay = [&](const std::string& id) {
        const auto held = store().unkeptSend(id);
        return held && held->message && !held->failed;
    };
    for (const auto& id : made) ASSERT_TRUE(advanceUntil([&] { return onItsWay(id); }, 30)) << id;
    ASSERT_TRUE(storeHandoverPending());
    ASSERT_NO_FATAL_FAILURE(endTheProcess(refusal));
    server->setHubOutage(false);

    const bool theirs = c.next == NextStart::sameCustomer || c.next == NextStart::notificationForThem;
    if (c.next == NextStart::notificationForThem) {
        Kestrune::shared().presentChatViewControllerFromNotification(host);
        screen = Kestrune::shared().liveChatScreen();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 10));
    } else {
        const std::string email = c.next == NextStart::sameCustomer    ? omar
                                  : c.next == NextStart::previousOwner ? (c.signIn ? "" : customerEmail)
                                  : c.next == NextStart::visitor       ? ""
                                                                       : ines;
        ASSERT_NO_FATAL_FAILURE(presentFor(host, email.empty() ? "" : "Someone", email));
    }
    EXPECT_FALSE(storeHandoverPending()) << "the change still waits once the disk allows it";
    const auto settled = [&] {
        return std::ranges::all_of(made, [&](const std::string& id) { return delivered(id) && atTheServer(id) == 1; });
    };
    if (theirs) {
        EXPECT_TRUE(advanceUntil(settled, 30)) << "not everything Omar made reached the server";
    } else {
        letTimePass(12);
    }
    const auto omarsConversation = server->state().findByEmail(omar);
    for (const auto& id : made) {
        SCOPED_TRACE(id);
        const auto& received = server->state().sendsReceived();
        if (!theirs) {
            EXPECT_FALSE(row(id)) << "shown to someone else";
            EXPECT_EQ(received.hubSends(id), 0u) << "sent for someone else";
            EXPECT_EQ(atTheServer(id), 0u);
            continue;
        }
        EXPECT_TRUE(delivered(id));
        EXPECT_EQ(received.hubSends(id), 1u);
        EXPECT_LE(received.uploads(id), 1u) << "uploaded again";
        ASSERT_TRUE(omarsConversation);
        const auto rows = server->state().messagesAfter(omarsConversation->conversationUid, 0);
        EXPECT_EQ(std::ranges::count(rows, std::optional(id), &ConversationsByUUID::tempChatId), 1)
            << "not once in Omar's conversation";
    }
    // Nothing of Omar's stays on the device for anyone else; for him, nothing is held on disk once stored.
    const auto omarsOutgoing =
        documents() / std::string(outgoingFolderName) / CustomUserDefaultChat::addressDigest(omar);
    if (!theirs) {
        EXPECT_FALSE(std::filesystem::exists(omarsOutgoing)) << "Omar's files are left for someone else";
    } else {
        EXPECT_TRUE(advanceUntil([&] { return store().unkeptSends().empty(); }, 10));
        EXPECT_TRUE(heldSendRecords().empty()) << "held records left once the store has them";
    }
    Kestrune::shared().reset();
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ChatScreenWorkWhileTheChangeWaitsTest,
    ::testing::Values(WaitedWorkCase{"FolderThenTheSameCustomer", Refusal::folder, NextStart::sameCustomer},
                      WaitedWorkCase{"FolderThenANotification", Refusal::folder, NextStart::notificationForThem},
                      WaitedWorkCase{"FolderThenThePreviousOwner", Refusal::folder, NextStart::previousOwner},
                      WaitedWorkCase{"FolderThenAVisitor", Refusal::folder, NextStart::visitor},
                      WaitedWorkCase{"FolderThenAnotherCustomer", Refusal::folder, NextStart::anotherCustomer},
                      WaitedWorkCase{"StoreFileThenTheSameCustomer", Refusal::storeFile, NextStart::sameCustomer},
                      WaitedWorkCase{"StoreFileThenANotification", Refusal::storeFile,
                                     NextStart::notificationForThem},
                      WaitedWorkCase{"StoreFileThenAVisitor", Refusal::storeFile, NextStart::visitor},
                      WaitedWorkCase{"SignInThenTheSameCustomer", Refusal::folder, NextStart::sameCustomer, true},
                      WaitedWorkCase{"SignInThenANotification", Refusal::folder, NextStart::notificationForThem, true},
                      WaitedWorkCase{"SignInThenAVisitor", Refusal::folder, NextStart::visitor, true},
                      WaitedWorkCase{"SignInThenAnotherCustomer", Refusal::folder, NextStart::anotherCustomer,
                                     true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zorvane::testing
