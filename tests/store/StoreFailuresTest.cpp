// How the store fails: typed results that tell a failure from an empty answer, errors printed for a file
// that is not a database, and identifiers that never change which rows a statement touches.

#include "store/StoreFixture.h"

#include <fstream>
#include <functional>

using namespace zorvane;
using zorvane::testing::StoreTest;

namespace {

// Gives the error a Result carries, or nullopt when it holds a value, so that operations with
// different result types fit one std::function signature.
template <class T> std::optional<Error> failureOf(const Result<T>& result) {
    if (result) return std::nullopt;
    return result.error();
}

// Every operation of the store, in its typed form, with arguments that touch one identifier.
struct Operation {
    // Used in failure messages and traces, and by name to leave out one operation.
    const char* name;
    // Runs one try-form against the given store; nullopt means it succeeded.
    std::function<std::optional<Error>(DatabaseChat&, const std::string& id)> typed;
};

// The caller's id goes wherever an operation takes a string that selects rows: a tempChatId, a
// conversation uid, or both string arguments of the file calls. Integer ids are fixed at 1 or 404.
// record(id) is a file-type message with one attachment, so saves reach both the message table and
// the file table.
std::vector<Operation> everyOperation() {
    auto record = [](const std::string& id) {
        ConversationsByUUID m = StoreTest::message(0, id, "m");
        m.type = "file";
        m.files = std::vector<FileDataModel>{{.url = "u"}};
        return m;
    };
    const FileDataModel file{.url = "u"};
    return {
        {"saveChatData", [=](DatabaseChat& s, auto& id) { return failureOf(s.trySaveChatData(1, record(id))); }},
        {"saveChatIntoData",
         [=](DatabaseChat& s, auto& id) { return failureOf(s.trySaveChatIntoData(false, 1, record(id))); }},
        {"saveChatFilesData",
         [=](DatabaseChat& s, auto& id) { return failureOf(s.trySaveChatFilesData(1, file, 0, 12, id, id)); }},
        {"chechIfMessageExist", [](DatabaseChat& s, auto&) { return failureOf(s.tryChechIfMessageExist(1)); }},
        {"chechIfMessageFilesExist",
         [](DatabaseChat& s, auto&) { return failureOf(s.tryChechIfMessageFilesExist(1)); }},
        {"chechIfMessageExistWithTempId",
         [](DatabaseChat& s, auto& id) { return failureOf(s.tryChechIfMessageExistWithTempId(id)); }},
        {"chechIfMessageFilesExistWithTempId",
         [](DatabaseChat& s, auto& id) { return failureOf(s.tryChechIfMessageFilesExistWithTempId(id)); }},
        {"getAllConversation", [](DatabaseChat& s, auto& id) { return failureOf(s.tryGetAllConversation(id)); }},
        {"getLastConversationItem",
         [](DatabaseChat& s, auto& id) { return failureOf(s.tryGetLastConversationItem(id)); }},
        {"updateConversationByTempId",
         [=](DatabaseChat& s, auto& id) { return failureOf(s.tryUpdateConversationByTempId(1, record(id))); }},
        {"updateChatFilesData",
         [=](DatabaseChat& s, auto& id) { return failureOf(s.tryUpdateChatFilesData(1, file, 1, 12, id, id)); }},
        {"updateSpecifConveration",
         [=](DatabaseChat& s, auto& id) {
             // 404 matches neither seeded id (1 and 2), so in the identifier test this update
             // names no seeded row.
             auto m = record(id);
             m.id = 404;
             return failureOf(s.tryUpdateSpecifConveration(1, m));
         }},
        {"updateConversationById",
         [=](DatabaseChat& s, auto& id) {
             auto m = record(id);
             m.id = 404;
             return failureOf(s.tryUpdateConversationById(1, m));
         }},
        {"updateChatFilesDataById",
         [=](DatabaseChat& s, auto& id) { return failureOf(s.tryUpdateChatFilesDataById(1, file, 404, 12, id, id, 0)); }},
        {"updateFailedStatus", [](DatabaseChat& s, auto& id) { return failureOf(s.tryUpdateFailedStatus(id, true)); }},
        {"SaveNewChatTemprory",
         [](DatabaseChat& s, auto& id) {
             return failureOf(s.trySaveNewChatTemprory(1, NewChatMessage{.tempChatId = id, .message = "q"}));
         }},
        {"saveNewChatIntoTempDB",
         [](DatabaseChat& s, auto& id) {
             return failureOf(s.trySaveNewChatIntoTempDB(1, NewChatMessage{.tempChatId = id, .message = "q"}));
         }},
        {"chechIfNewMessageExistWithTempId",
         [](DatabaseChat& s, auto& id) { return failureOf(s.tryChechIfNewMessageExistWithTempId(id)); }},
        {"namesProvisionalId", [](DatabaseChat& s, auto& id) { return failureOf(s.tryNamesProvisionalId(id)); }},
        {"deleteUnSendNewChatUsingTempId",
         [](DatabaseChat& s, auto& id) { return failureOf(s.tryDeleteUnSendNewChatUsingTempId(id)); }},
        {"getAllUnSendNewChats", [](DatabaseChat& s, auto&) { return failureOf(s.tryGetAllUnSendNewChats()); }},
        {"deleteUnSendNewChats", [](DatabaseChat& s, auto&) { return failureOf(s.tryDeleteUnSendNewChats()); }},
    };
}

TEST_F(StoreTest, TypedResultsTellAFailureFromAnEmptyAnswer) {
    // On a working store, an empty read, an absent message and a delete with nothing to delete all
    // succeed: ok() holding an empty list or false.
    auto empty = store->tryGetAllConversation("CONV");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
    auto absent = store->tryChechIfMessageExist(7);
    ASSERT_TRUE(absent.ok());
    EXPECT_FALSE(*absent);
    ASSERT_TRUE(store->tryDeleteUnSendNewChats().ok());

    // With the tables dropped, the same calls turn into database errors whose message carries
    // SQLite's "no such table".
    inspect()->executeStatements("DROP TABLE CUSTOMERCONVERSATIONS; DROP TABLE UNSENDNEWCHATMESSAGE");
    auto read = store->tryGetAllConversation("CONV");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, ErrorKind::database);
    EXPECT_NE(read.error().message.find("no such table"), std::string::npos) << read.error().message;
    EXPECT_FALSE(store->tryChechIfMessageExist(7).ok());
    EXPECT_FALSE(store->trySaveChatIntoData(false, 1, message(1, "A", "a")).ok());
    EXPECT_FALSE(store->tryGetAllUnSendNewChats().ok());

    // Before the file exists nothing is printed, and the typed forms still say why nothing came back.
    ScopedLogCapture quiet;
    // This store never had CreateChatDatabase called on it; each of its operations is expected to
    // report ErrorKind::io, not database.
    DatabaseChat unopened;
    for (const auto& op : everyOperation()) {
        auto failure = op.typed(unopened, "A");
        ASSERT_TRUE(failure.has_value()) << op.name;
        EXPECT_EQ(failure->kind, ErrorKind::io) << op.name;
    }
    EXPECT_TRUE(quiet.lines().empty());
}

TEST_F(StoreTest, AFileThatIsNotADatabaseFailsEveryOperationAloud) {
    // 2048 bytes of 'x' stand in place of the store file. invalidateAll drops the open
    // connections, so CreateChatDatabase opens these bytes rather than reusing a connection to the
    // old file.
    std::filesystem::remove(path());
    {
        std::ofstream garbage(path(), std::ios::binary);
        garbage << std::string(2048, 'x');
    }
    StoreConnection::invalidateAll();
    store->CreateChatDatabase();
    EXPECT_EQ(log.lines(), std::vector<std::string>{path()}) << "the file is taken as it is";

    // Each operation must report a database error and print SQLite's message at least once, and
    // "Load Data" never.
    for (const auto& op : everyOperation()) {
        SCOPED_TRACE(op.name);
        log.clear();
        auto failure = op.typed(*store, "A");
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind, ErrorKind::database);
        EXPECT_GE(linesEqualTo("file is not a database"), 1u);
        EXPECT_EQ(linesEqualTo("Load Data"), 0u);
    }
    // The operations without a typed result print the same and answer empty or false.
    log.clear();
    EXPECT_TRUE(store->getAllConversation("CONV").empty());
    EXPECT_FALSE(store->chechIfMessageExistWithTempId("A"));
    EXPECT_TRUE(store->getAllUnSendNewChats().empty());
    store->saveChatData(1, message(1, "A", "a"));
    // Four calls above, each expected to print the message once: 4u.
    EXPECT_EQ(linesEqualTo("file is not a database"), 4u);
}

// Whatever an identifier holds, it selects rows by equality and nothing else: no operation changes or
// removes a row it does not name, and none reads one.
TEST_F(StoreTest, HostileIdentifiersLeaveEveryOtherRowAsItWas) {
    // Seeds ids 1 and 2, one row each in the message, file and queue tables, which is why the
    // snapshot has six lines.
    for (const char* id : {"A", "B"}) {
        auto m = message(id[0] == 'A' ? 1 : 2, id, id);
        m.type = "file";
        m.files = std::vector<FileDataModel>{{.url = std::string("file-") + id}};
        store->saveChatIntoData(false, 1, m);
        store->SaveNewChatTemprory(1, NewChatMessage{.tempChatId = id, .message = id});
    }
    // Reads every column of the seeded rows as text into one line per row, so any change to a
    // value shows as a changed string.
    auto snapshot = [&] {
        std::vector<std::string> rows;
        auto db = inspect();
        for (const char* table : {"CUSTOMERCONVERSATIONS", "CUSTOMERCONVERSATIONFILES", "UNSENDNEWCHATMESSAGE"}) {
            // The seeded rows only: operations that insert add rows of their own after them.
            auto read = db->executeQuery(std::string("SELECT * FROM ") + table + " WHERE ID <= 2 ORDER BY ID");
            EXPECT_TRUE(read.ok()) << table;
            if (!read) continue;
            while (read->next()) {
                std::string row = table;
                for (int c = 0; c < read->columnCount(); ++c) row += "|" + read->string(c).value_or("NULL");
                rows.push_back(row);
            }
        }
        return rows;
    };
    const auto before = snapshot();
    ASSERT_EQ(before.size(), 6u);

    // Quotes that close a literal, statement and comment markers, and a LIKE wildcard; equality
    // matching must treat each as a plain id that names no row.
    const std::vector<std::string> hostile = {"A' OR '1'='1", "x\"; DROP TABLE UNSENDNEWCHATMESSAGE; --",
                                              "x'); DELETE FROM CUSTOMERCONVERSATIONS; --", "%", "A' --"};
    for (const auto& op : everyOperation()) {
        if (std::string_view(op.name) == "deleteUnSendNewChats") continue; // names no row
        for (const auto& id : hostile) {
            SCOPED_TRACE(std::string(op.name) + " with " + id);
            // Each call must succeed and leave the six seeded rows exactly as they were, after
            // every single call.
            EXPECT_FALSE(op.typed(*store, id).has_value());
            EXPECT_EQ(snapshot(), before);
        }
    }
    for (const auto& id : hostile) {
        EXPECT_TRUE(store->getAllConversation(id).empty()) << id;
        EXPECT_TRUE(store->getLastConversationItem(id).empty()) << id;
    }
    // Both queued copies are still there after every hostile delete.
    EXPECT_EQ(count("SELECT COUNT(*) FROM UNSENDNEWCHATMESSAGE WHERE tempChatId IN ('A', 'B')"), 2);
}

} // namespace

TEST_F(StoreTest, CreatingTheDatabaseSaysWhyItCannot) {
    const auto documents = FileManager::defaultManager().documentsRoot();
    ASSERT_TRUE(documents);
    struct Case {
        const char* what;
        std::optional<std::filesystem::path> root;
        std::optional<ErrorKind> failure;
        const char* printed;
    };
    // A missing root, a directory under documents that does not exist, and documents itself; only
    // the first two fail with io. Each case must log exactly one line starting with its text.
    const Case cases[] = {
        {"no documents directory", std::nullopt, ErrorKind::io, "Error: no documents directory"},
        {"a documents directory that is not there", *documents / "missing", ErrorKind::io, "Error: "},
        {"a documents directory", *documents, std::nullopt, "Success"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the file and dropping connections make each case create the database from
        // nothing.
        std::filesystem::remove(path());
        StoreConnection::invalidateAll();
        FileManager::defaultManager().setDocumentsRoot(c.root);
        log.clear();
        DatabaseChat fresh;
        const auto failure = failureOf(fresh.tryCreateChatDatabase());
        // Compares kinds only; on success both sides are nullopt.
        EXPECT_EQ(failure ? std::optional(failure->kind) : std::nullopt, c.failure);
        const auto lines = log.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.starts_with(c.printed); }),
                  1);
    }
    // The root was changed on the default manager, so it is set back for the tests that follow.
    FileManager::defaultManager().setDocumentsRoot(documents);
}
