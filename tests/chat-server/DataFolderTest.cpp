// The server's data folder under faults: a second server on it, writes that fail, and a process killed at
// any one of its disk writes. What was acknowledged is on disk, what was not acknowledged is not shown,
// and ids are never handed out twice.

#include "FaultyDisk.h"
#include "HubFixture.h"

#include "ChatState.h"
#include "ChatStore.h"

#include "platform/json/RecordCoder.h"
#include "support/ScratchDirectory.h"

#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace zorvane::chatserver::test {
namespace {

using boost::json::array;
using boost::json::object;

TEST(DataFolderLockTest, ASecondServerOnTheFolderRefusesToStartUntilTheFirstIsGone) {
    zorvane::testing::ScratchDirectory scratch;
    ServerConfig config;
    config.dataDirectory = (scratch / "data").string();
    auto first = std::make_unique<ChatServer>(config);
    ASSERT_TRUE(first->start(0).ok());
    ASSERT_TRUE(first->state().openCustomer("first@example.test").ok());

    ChatServer second(config);
    const auto refused = second.start(0);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().description().find("is in use by another chat server"), std::string::npos)
        << refused.error().description();
    EXPECT_NE(refused.error().description().find("--data"), std::string::npos);
    EXPECT_FALSE(second.running());
    // A state of its own on the folder is refused the same way.
    ChatState third;
    EXPECT_FALSE(third.openStore(config.dataDirectory).ok());

    // The first one still works, and once it is gone the folder is free, with what it kept.
    EXPECT_TRUE(first->state().openCustomer("second@example.test").ok());
    first.reset();
    const auto started = second.start(0);
    ASSERT_TRUE(started.ok()) << started.error().description();
    EXPECT_TRUE(second.state().findByEmail("first@example.test"));
    EXPECT_TRUE(second.state().findByEmail("second@example.test"));
    second.stop();
}

// SQLite's own "unix-dotfile" file layer, which keeps no shared memory for a write-ahead log, as the
// process's default while it lives.
class DotfileLayer {
  public:
    DotfileLayer() : before_(sqlite3_vfs_find(nullptr)) { sqlite3_vfs_register(sqlite3_vfs_find("unix-dotfile"), 1); }
    ~DotfileLayer() { sqlite3_vfs_register(before_, 1); }
    DotfileLayer(const DotfileLayer&) = delete;
    DotfileLayer& operator=(const DotfileLayer&) = delete;

  private:
    sqlite3_vfs* before_;
};

// A folder whose file system cannot keep a write-ahead log is refused before the server listens, saying
// so: whether SQLite refuses the log, or takes it and then cannot map its shared memory, or a second
// connection, as a download's, does not see what the first wrote (on a new folder, or on one an earlier
// server kept, where it would read that server's mark).
TEST(DataFolderLogTest, AFolderWhoseFileLayerRefusesTheLogIsRefusedAtStartUp) {
    ASSERT_TRUE(sqlite3_vfs_find("unix-dotfile"));
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>(const std::filesystem::path& scratch)> layer;
    };
    const Case cases[] = {
        {"SQLite's dotfile layer", [](const std::filesystem::path&) { return std::make_shared<DotfileLayer>(); }},
        {"shared memory that cannot be mapped",
         [](const std::filesystem::path& scratch) {
             FaultyDisk::watch(scratch);
             FaultyDisk::failSharedMemory(true);
             return std::shared_ptr<void>(nullptr, [](void*) { FaultyDisk::heal(); });
         }},
        {"connections that do not see each other's writes",
         [](const std::filesystem::path& scratch) {
             FaultyDisk::watch(scratch);
             FaultyDisk::separateConnections(true);
             return std::shared_ptr<void>(nullptr, [](void*) { FaultyDisk::heal(); });
         }},
        {"the same on a folder an earlier server kept",
         [](const std::filesystem::path& scratch) {
             FaultyDisk::watch(scratch);
             {
                 ServerConfig config;
                 config.dataDirectory = (scratch / "data").string();
                 ChatServer earlier(config);
                 EXPECT_TRUE(earlier.start(0).ok());
                 EXPECT_TRUE(earlier.state().openCustomer("earlier@example.test").ok());
             }
             FaultyDisk::separateConnections(true);
             return std::shared_ptr<void>(nullptr, [](void*) { FaultyDisk::heal(); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zorvane::testing::ScratchDirectory scratch;
        ServerConfig config;
        config.dataDirectory = (scratch / "data").string();
        const auto layer = c.layer(scratch.path());
        ChatServer server(config);
        const auto refused = server.start(0);
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().description().find("cannot keep a write-ahead log for"), std::string::npos)
            << refused.error().description();
        EXPECT_NE(refused.error().description().find("give --data a folder on a local disk"), std::string::npos);
        EXPECT_FALSE(server.running());
    }
}

// A server on a data folder whose disk fails on demand.
class FailedWriteTest : public HubFixture {
  protected:
    void SetUp() override {
        FaultyDisk::watch(scratch.path());
        startServer(onFolder());
    }
    ServerConfig onFolder() const {
        auto config = quietConfig();
        config.dataDirectory = (scratch / "data").string();
        return config;
    }
    void TearDown() override {
        HubFixture::TearDown();
        FaultyDisk::heal();
    }
    zorvane::testing::ScratchDirectory scratch;
};

TEST_F(FailedWriteTest, NothingIsAcknowledgedThatIsNotOnDiskAndEachRefusalSaysWhy) {
    const std::string email = "kept@example.test";
    auto client = connected();
    ASSERT_TRUE(client->invoke("NewChat", array{newChat(email, "t-kept", "kept"), true}));
    const auto kept = client->waitForCall("NewChatReceiver");
    ASSERT_TRUE(kept && !kept->as_object().contains("errorCode")) << (kept ? boost::json::serialize(*kept) : "");
    const auto uid = server->state().findByEmail(email)->conversationUid;
    ASSERT_TRUE(server->resolveConversation(uid).ok());
    const auto bearer = token();
    TestHttpClient http(port);
    const auto boundToNew = http.get("/api/ChatHub/GetAccessToken?ChannelId=" + queryValue(defaultChannel) +
                                     "&Email=" + queryValue("new@example.test"));
    ASSERT_TRUE(boundToNew && boundToNew->status == 200);
    const auto newBearer = json::decode<WebResponnse>(boundToNew->body)->result.value_or("");

    ::testing::internal::CaptureStderr();
    FaultyDisk::failWrites(true);
    // A text: acknowledged with a code of its own, which the widget answers with a resend.
    ASSERT_TRUE(client->invoke("NewChat", array{newChat(email, "t-lost", "lost"), true}));
    const auto refused = client->waitForCall("NewChatReceiver");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->as_object().at("tempChatId"), "t-lost");
    const auto* code = refused->as_object().if_contains("errorCode");
    EXPECT_TRUE(code && *code == "500") << boost::json::serialize(*refused);
    // Queued texts: left out of the bulk reply, so that they stay queued.
    ASSERT_TRUE(client->invoke("BulkNewChat", array{boost::json::value(array{newChat(email, "t-bulk", "bulk"),
                                                                             newChat(email, "t-bulk-2", "bulk 2")})}));
    const auto bulk = client->waitForCall("BulkNewChatListener");
    ASSERT_TRUE(bulk);
    EXPECT_TRUE(bulk->as_object().at("conversationVMList").as_array().empty());
    // A rating: nothing recorded.
    ASSERT_TRUE(client->invoke("ConversationFeedback", array{object{{"conversationUid", uid},
                                                                    {"feedback", "lost"},
                                                                    {"callerAppType", 5},
                                                                    {"rating", 5},
                                                                    {"isSatisfied", true}}}));
    // REST: a 5xx with a message, for a new customer, a new token and an upload.
    struct Case {
        const char* name;
        std::function<std::optional<TestHttpReply>()> request;
    };
    const Case cases[] = {
        {"history of a new customer",
         [&] {
             return http.get("/api/Chat/GetCustomerConversationsByEmail?pageNumber=1&pageSize=10&Email=" +
                                 queryValue("new@example.test"),
                             newBearer);
         }},
        {"token", [&] { return http.get("/api/ChatHub/GetAccessToken?ChannelId=" + queryValue(defaultChannel)); }},
        {"upload",
         [&] { return http.post("/api/Chat/UploadFilesNew", R"([{"file":"cGRm","fileName":"a.pdf"}])", bearer); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = c.request();
        ASSERT_TRUE(reply);
        EXPECT_GE(reply->status, 500);
        EXPECT_NE(reply->body.find("could not be stored"), std::string::npos) << reply->body;
    }
    ASSERT_TRUE(client->invoke("SyncMessages", array{server->state().findByEmail(email)->customerId, 0, ""}));
    ASSERT_TRUE(client->waitForCall("SyncMessagesListener")); // the rating call was taken before this one
    FaultyDisk::failWrites(false);
    const auto lines = ::testing::internal::GetCapturedStderr();
    for (const char* what : {"a message", "a rating", "a customer", "a token", "uploaded files"}) {
        EXPECT_NE(lines.find(std::string("zorvane-chat-server: could not save ") + what + ": "), std::string::npos)
            << what << " in:\n" << lines;
    }

    client.reset(); // before its server goes

    // Neither this server nor the next one on the folder shows what was refused.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the same server" : "after a restart");
        const auto rows = history(email); // newest first
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].type, "system");
        EXPECT_EQ(rows[0].rating, std::nullopt);
        EXPECT_EQ(rows[1].tempChatId, "t-kept");
        EXPECT_FALSE(server->state().findByEmail("new@example.test"));
        EXPECT_EQ(server->state().sizes().files, 0u);
        startServer(onFolder());
    }
    // The widget's resend is stored once the disk takes writes again.
    client = connected();
    ASSERT_TRUE(client->invoke("NewChat", array{newChat(email, "t-lost", "lost"), true}));
    const auto resent = client->waitForCall("NewChatReceiver");
    ASSERT_TRUE(resent);
    EXPECT_FALSE(resent->as_object().contains("errorCode"));
    EXPECT_EQ(history(email).size(), 3u);
}

TEST_F(FailedWriteTest, TheTextsOfABulkAreKeptAsOneTransactionSyncedBeforeTheReply) {
    const std::string email = "bulk@example.test";
    auto client = connected();
    ASSERT_TRUE(client->invoke("NewChat", array{newChat(email, "t-0", "first"), true}));
    ASSERT_TRUE(client->waitForCall("NewChatReceiver"));
    array texts;
    for (int i = 1; i <= 5; ++i) texts.push_back(newChat(email, "t-" + std::to_string(i), "text " + std::to_string(i)));
    texts.push_back(newChat(email, "t-1", "text 1")); // the same text twice in one call
    const auto transactions = FaultyDisk::transactions();
    const auto syncs = FaultyDisk::syncs();
    ASSERT_TRUE(client->invoke("BulkNewChat", array{boost::json::value(texts)}));
    const auto bulk = client->waitForCall("BulkNewChatListener");
    ASSERT_TRUE(bulk);
    EXPECT_EQ(FaultyDisk::transactions(), transactions + 1);
    EXPECT_GT(FaultyDisk::syncs(), syncs);
    const auto& rows = bulk->as_object().at("conversationVMList").as_array();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[5].at("id"), rows[0].at("id"));
    EXPECT_EQ(rows[4].at("tempChatId"), "t-5");
    client.reset();
    startServer(onFolder());
    const auto kept = history(email); // newest first
    ASSERT_EQ(kept.size(), 6u);
    EXPECT_EQ(kept[0].content, "text 5");
    EXPECT_EQ(kept[5].content, "first");
}

// What the state shows of the customers below, their conversations, a token and the files, for comparing.
std::string shown(const ChatState& state, std::string_view token) {
    std::ostringstream out;
    const auto sizes = state.sizes();
    out << sizes.tokens << " tokens, " << sizes.customers << " customers, " << sizes.conversations << " conversations, "
        << sizes.files << " files of " << sizes.fileBytes << " bytes; the token's customer "
        << state.customerOfToken(token).value_or("-") << "\n";
    for (const char* email : {"kept@example.test", "new@example.test", "outsider@example.test"}) {
        const auto customer = state.findByEmail(email);
        out << email;
        if (customer) out << " " << customer->customerId << " '" << customer->customerName << "' " << customer->resolved;
        out << "\n";
        if (!customer) continue;
        for (const auto& row : state.historyPage(customer->customerId, 1, 100).rows) out << json::encode(row).value() << "\n";
    }
    return out.str();
}

// Each operation the disk refuses leaves the state as it was, without reading the file again (a row written
// behind its back stays unknown), and the next operation is kept at once, synced before it returns.
TEST(StateOnAFailingDiskTest, AFailedWriteChangesNothingAndTheNextOperationIsKeptAtOnce) {
    zorvane::testing::ScratchDirectory scratch;
    const auto folder = scratch / "data";
    FaultyDisk::watch(scratch.path());
    const auto channel = ChatSeed::standard().channels.front();
    auto state = std::make_unique<ChatState>();
    ASSERT_TRUE(state->openStore(folder).ok());
    const auto uid = state->openCustomer("kept@example.test").value().conversationUid;
    ASSERT_TRUE(state->addCustomerMessage({.conversationUid = uid, .content = "question"}).ok());
    const auto answer = state->addAgentMessage({.conversationUid = uid, .content = "answer"}).value();
    ASSERT_TRUE(state->resolveConversation(uid, "Resolved").ok());
    const auto unbound = state->issueToken(channel).value();
    ASSERT_TRUE(state->storeFiles({{.bytes = {1, 2, 3}, .originalName = "a.png"}}, "kept@example.test").ok());
    const auto raw = [&](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder / ChatStore::fileName).c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    raw("INSERT INTO customers VALUES (900, 'outsider@example.test', '', 'c-900', 0);"
        "INSERT INTO conversations VALUES ('c-900', 900, 900, 0);");

    struct Case {
        const char* name;
        std::function<bool(ChatState&)> operation;
    };
    const Case cases[] = {
        {"a token", [&](ChatState& s) { return s.issueToken(channel).ok(); }},
        {"a token for a customer", [&](ChatState& s) { return s.issueToken(channel, "kept@example.test").ok(); }},
        {"a token's customer", [&](ChatState& s) { return s.claim(unbound, "kept@example.test") == ChatState::Grant::granted; }},
        {"a customer", [&](ChatState& s) { return s.openCustomer("new@example.test").ok(); }},
        {"a customer's name", [&](ChatState& s) { return s.openCustomer("kept@example.test", {}, "Kim").ok(); }},
        {"a text", [&](ChatState& s) { return s.addCustomerMessage({.conversationUid = uid, .content = "text"}).ok(); }},
        {"texts", [&](ChatState& s) {
             return s.addCustomerMessages({{.conversationUid = uid, .content = "one"}, {.conversationUid = uid, .content = "two"}}).ok();
         }},
        {"an agent's message", [&](ChatState& s) { return s.addAgentMessage({.conversationUid = uid, .content = "more"}).ok(); }},
        {"a read receipt", [&](ChatState& s) { return s.markMessageRead(answer.id).ok(); }},
        {"read receipts", [&](ChatState& s) { return s.markRead(uid, true).ok(); }},
        {"a resolution", [&](ChatState& s) { return s.resolveConversation(uid, "Resolved again").ok(); }},
        {"a rating", [&](ChatState& s) { return s.recordFeedback(uid, 5, "fine").ok(); }},
        {"an upload", [&](ChatState& s) { return s.storeFiles({{.bytes = {4, 5}}}, "kept@example.test").ok(); }},
    };
    const auto before = shown(*state, unbound);
    const auto receipts = state->receiptsTaken();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        FaultyDisk::failWrites(true);
        EXPECT_FALSE(c.operation(*state));
        FaultyDisk::failWrites(false);
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("could not save"), std::string::npos);
        EXPECT_EQ(shown(*state, unbound), before);
        EXPECT_EQ(state->receiptsTaken(), receipts);
    }
    raw("DELETE FROM customers WHERE id = 900; DELETE FROM conversations WHERE id = 900;");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto syncs = FaultyDisk::syncs();
        EXPECT_TRUE(c.operation(*state));
        EXPECT_GT(FaultyDisk::syncs(), syncs) << "acknowledged before it was synced";
    }
    const auto after = shown(*state, unbound);
    EXPECT_NE(after, before);
    state.reset();
    ChatState again;
    ASSERT_TRUE(again.openStore(folder).ok());
    EXPECT_EQ(shown(again, unbound), after);
    FaultyDisk::heal();
}

// A reader that keeps a snapshot makes the write-ahead log grow until the disk is full; once no reader holds
// it any more, the disk takes writes again at once, and what was acknowledged is kept.
TEST(StateOnAFailingDiskTest, ALogThatFilledTheDiskTakesWritesAgainOnceNoReaderHoldsIt) {
    zorvane::testing::ScratchDirectory scratch;
    const auto folder = scratch / "data";
    FaultyDisk::watch(scratch.path());
    std::vector<std::string> acknowledged;
    {
        ChatState state;
        ASSERT_TRUE(state.openStore(folder).ok());
        const auto uid = state.openCustomer("full@example.test").value().conversationUid;
        const auto text = [&](std::size_t n) {
            const auto content = "text " + std::to_string(n) + " " + std::string(2000, 'x');
            if (!state.addCustomerMessage({.conversationUid = uid, .content = content})) return false;
            acknowledged.push_back(content);
            return true;
        };
        FaultyDisk::limitRoom(1 << 20);
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open((folder / ChatStore::fileName).c_str(), &reader), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM messages;", nullptr, nullptr, nullptr), SQLITE_OK);
        ::testing::internal::CaptureStderr();
        std::size_t refused = 0;
        for (std::size_t n = 0; n < 2000 && refused < 3; ++n) refused += text(n) ? 0 : 1;
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("could not save"), std::string::npos);
        ASSERT_EQ(refused, 3u) << "the disk never filled";
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(reader);
        for (std::size_t n = 0; n < 5; ++n) EXPECT_TRUE(text(10000 + n)) << "write " << n << " after the reader left";
    }
    FaultyDisk::heal();
    ChatState again;
    ASSERT_TRUE(again.openStore(folder).ok());
    const auto rows = again.historyPage(again.findByEmail("full@example.test")->customerId, 1, 5000).rows;
    ASSERT_EQ(rows.size(), acknowledged.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[rows.size() - 1 - i].content, acknowledged[i]);
}

// What the workload below was told was stored, as the process that ran it reported it before it died.
struct Acknowledged {
    std::map<std::string, std::int64_t> customers; // address -> id
    std::map<std::int64_t, std::string> messages;  // id -> content
    std::map<std::int64_t, std::int64_t> ratings;  // system row -> rating
    std::set<std::int64_t> seen;
    std::set<std::string> files;
    std::map<std::string, std::string> tokens; // token -> the address it is bound to
    std::size_t transactions = 0;               // set by a run that ended by itself

    static Acknowledged read(int fd) {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        Acknowledged out;
        std::istringstream lines(text);
        for (std::string kind, key, value; lines >> kind >> key >> value;) {
            if (kind == "customer") out.customers[key] = std::stoll(value);
            else if (kind == "message") out.messages[std::stoll(key)] = value;
            else if (kind == "rating") out.ratings[std::stoll(key)] = std::stoll(value);
            else if (kind == "file") out.files.insert(key);
            else if (kind == "seen") out.seen.insert(std::stoll(key));
            else if (kind == "token") out.tokens[key] = value;
            else if (kind == "transactions") out.transactions = std::stoul(key);
        }
        return out;
    }
};

constexpr int workloadCustomers = 2;
std::string writerAddress(int n) { return "writer" + std::to_string(n) + "@example.test"; }

// Every kind of operation once, each reported on `fd` once it returned success.
void runWorkload(ChatState& state, int fd) {
    const auto report = [&](const std::string& kind, const std::string& key, const std::string& value) {
        const auto line = kind + " " + key + " " + value + "\n";
        (void)!::write(fd, line.data(), line.size());
    };
    const auto first = writerAddress(0);
    if (const auto token = state.issueToken(ChatSeed::standard().channels.front(), first)) {
        report("token", *token, ChatState::customerKey(first));
    }
    for (int n = 0; n < workloadCustomers; ++n) {
        const auto customer = state.openCustomer(writerAddress(n), {}, "Writer");
        if (!customer) return;
        report("customer", writerAddress(n), std::to_string(customer->customerId));
        const auto& uid = customer->conversationUid;
        const auto text = "text-" + std::to_string(n);
        if (const auto row = state.addCustomerMessage({.conversationUid = uid, .content = text})) {
            report("message", std::to_string(row->id), text);
        }
        if (n == 0) {
            if (const auto row = state.addAgentMessage({.conversationUid = uid, .content = "answer"})) {
                report("message", std::to_string(row->id), "answer");
            }
            if (const auto seen = state.markRead(uid, true)) {
                for (const auto& row : *seen) report("seen", std::to_string(row.id), "-");
            }
            if (const auto row = state.resolveConversation(uid, "resolved")) report("message", std::to_string(row->id), "resolved");
            if (const auto row = state.recordFeedback(uid, 4, "fine")) report("rating", std::to_string(row->id), "4");
        } else if (const auto files = state.storeFiles({{.bytes = {1, 2, 3}, .originalName = "a.png"}}, writerAddress(n))) {
            report("file", files->front().storedName, "-");
        }
    }
}

class KillAtWriteTest : public ::testing::Test {
  protected:
    void SetUp() override { FaultyDisk::watch(scratch.path()); }
    void TearDown() override { FaultyDisk::heal(); }

    // Runs the workload on a new `folder` in a child process that is killed just before the first disk
    // write of the workload's n-th transaction (0: never); what it acknowledged, and whether the kill came.
    // The folder starts with an empty state file made once, so that each child only opens it.
    std::pair<Acknowledged, bool> runChild(const std::filesystem::path& folder, std::size_t killAt) {
        if (!std::filesystem::exists(emptyFile())) {
            ChatState made;
            EXPECT_TRUE(made.openStore(scratch / "empty").ok());
        }
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(emptyFile(), folder / ChatStore::fileName);
        auto state = std::make_unique<ChatState>(); // made here, so that the child does not copy its pages
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            FaultyDisk::watch(folder);
            if (state->openStore(folder)) {
                const auto opening = FaultyDisk::transactions();
                if (killAt != 0) FaultyDisk::killAtFirstWriteOf(opening + killAt);
                runWorkload(*state, fds[1]);
                const auto line = "transactions " + std::to_string(FaultyDisk::transactions() - opening) + " -\n";
                (void)!::write(fds[1], line.data(), line.size());
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        auto acknowledged = Acknowledged::read(fds[0]);
        ::close(fds[0]);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return {std::move(acknowledged), WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL};
    }
    std::filesystem::path emptyFile() const { return scratch / "empty" / ChatStore::fileName; }

    // Everything acknowledged is there as it was; ids are each one row's; pages add up; and the state
    // goes on with ids of its own, overwriting nothing.
    void verify(const std::filesystem::path& folder, const Acknowledged& acknowledged) {
        std::set<std::int64_t> messageIds, customerIds;
        {
            ChatState state;
            const auto opened = state.openStore(folder);
            ASSERT_TRUE(opened.ok()) << opened.error().description();
            for (const auto& [email, id] : acknowledged.customers) EXPECT_EQ(state.findByEmail(email)->customerId, id) << email;
            for (int n = 0; n < workloadCustomers; ++n) {
                const auto customer = state.findByEmail(writerAddress(n));
                if (!customer) continue;
                EXPECT_TRUE(customerIds.insert(customer->customerId).second);
                const auto all = state.historyPage(customer->customerId, 1, 100);
                EXPECT_EQ(all.totalRecords, static_cast<std::int64_t>(all.rows.size()));
                EXPECT_EQ(state.historyPage(customer->customerId, 1, 2).totalPages, (all.totalRecords + 1) / 2);
                for (const auto& row : all.rows) {
                    EXPECT_TRUE(messageIds.insert(row.id).second) << "message id " << row.id << " twice";
                    EXPECT_EQ(row.customerId, customer->customerId);
                }
            }
            for (const auto& [id, content] : acknowledged.messages) {
                const auto row = state.message(id);
                ASSERT_TRUE(row) << "message " << id << " lost";
                EXPECT_EQ(row->content, content);
            }
            for (const auto& [id, rating] : acknowledged.ratings) EXPECT_EQ(state.message(id)->rating, rating);
            for (const auto id : acknowledged.seen) EXPECT_EQ(state.message(id)->isSeen, true);
            for (const auto& name : acknowledged.files) EXPECT_TRUE(state.file(name)) << name;
            for (const auto& [token, key] : acknowledged.tokens) EXPECT_EQ(state.customerOfToken(token), key);

            const auto next = state.openCustomer("after@example.test");
            ASSERT_TRUE(next.ok());
            EXPECT_FALSE(customerIds.count(next->customerId)) << "customer id " << next->customerId << " twice";
            EXPECT_EQ(state.historyPage(next->customerId, 1, 10).totalRecords, 0);
            const auto row = state.addCustomerMessage({.conversationUid = next->conversationUid, .content = "after"});
            ASSERT_TRUE(row.ok());
            EXPECT_FALSE(messageIds.count(row->id)) << "message id " << row->id << " twice";
            messageIds.insert(row->id);
        }
        ChatState again;
        ASSERT_TRUE(again.openStore(folder).ok());
        for (const auto& [id, content] : acknowledged.messages) EXPECT_EQ(again.message(id)->content, content);
        const auto after = again.historyPage(again.findByEmail("after@example.test")->customerId, 1, 10);
        ASSERT_EQ(after.rows.size(), 1u);
        EXPECT_EQ(after.rows[0].content, "after");
    }

    zorvane::testing::ScratchDirectory scratch;
};

// Each operation is one transaction, so a process killed between any two of them (just before the first
// disk write of the next) leaves every operation it acknowledged, and the next process hands out no id twice.
TEST_F(KillAtWriteTest, AProcessKilledAtAnyTransactionLeavesWhatItAcknowledgedAndNoIdTwice) {
    const auto [whole, killedEarly] = runChild(scratch / "whole", 0);
    ASSERT_FALSE(killedEarly);
    ASSERT_EQ(whole.customers.size(), std::size_t(workloadCustomers));
    ASSERT_GE(whole.transactions, 9u); // one per operation of the workload
    verify(scratch / "whole", whole);
    for (std::size_t n = 1; n <= whole.transactions; ++n) {
        SCOPED_TRACE("killed at transaction " + std::to_string(n) + " of " + std::to_string(whole.transactions));
        const auto folder = scratch / ("killed-" + std::to_string(n));
        const auto [acknowledged, killed] = runChild(folder, n);
        EXPECT_TRUE(killed);
        verify(folder, acknowledged);
        std::filesystem::remove_all(folder);
        if (HasFailure()) break;
    }
}

} // namespace
} // namespace zorvane::chatserver::test
