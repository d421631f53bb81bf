// Uploaded files are served from where they are kept, a piece at a time: from memory for a server without a
// data folder, from the state file for one with a folder, before and after a restart; and a folder written
// with the files' bytes in its table, as servers write it today, opens and serves them.

#include "ServerFixture.h"

#include "ChatStore.h"
#include "SourceBody.h"

#include "platform/json/RecordCoder.h"
#include "support/ScratchDirectory.h"

#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/serializer.hpp>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <numeric>

namespace zorvane::chatserver::test {
namespace {

std::vector<std::uint8_t> patterned(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

class StoredFilesTest : public ServerFixture {
  protected:
    void SetUp() override {}
    ServerConfig onFolder() const {
        ServerConfig config;
        config.dataDirectory = (scratch / "data").string();
        return config;
    }
    // The file's bytes as a client downloads them, after checking the reply.
    std::string fetched(std::string_view storedName, std::string_view contentType) {
        TestHttpClient client(port);
        const auto reply = client.get("/files/" + std::string(storedName));
        if (!reply) return "no reply";
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->contentType, contentType);
        return reply->body;
    }
    zorvane::testing::ScratchDirectory scratch;
};

TEST_F(StoredFilesTest, AFileComesBackWholeFromMemoryAndFromTheFolderAlsoAfterARestart) {
    // Sizes around the piece a file is sent in.
    const std::size_t sizes[] = {0, 1, SourceBody::pieceSize - 1, SourceBody::pieceSize, SourceBody::pieceSize + 1, 300'000};
    const auto total = std::accumulate(std::begin(sizes), std::end(sizes), std::size_t{0});
    for (const bool withFolder : {false, true}) {
        SCOPED_TRACE(withFolder ? "a data folder" : "in memory");
        startServer(withFolder ? onFolder() : ServerConfig{});
        std::vector<std::pair<std::string, std::string>> kept; // stored name, bytes
        for (const auto size : sizes) {
            auto bytes = patterned(size);
            const auto stored = server->state().storeFiles(
                {{.bytes = bytes, .contentType = "application/pdf", .originalName = "a.pdf"}}, "kept@example.test");
            ASSERT_TRUE(stored.ok()) << stored.error().description();
            kept.emplace_back(stored->front().storedName, std::string(bytes.begin(), bytes.end()));
        }
        for (int run = 0; run < (withFolder ? 2 : 1); ++run) {
            SCOPED_TRACE(run == 0 ? "as stored" : "after a restart");
            for (const auto& [name, bytes] : kept) {
                const auto body = fetched(name, "application/pdf");
                EXPECT_TRUE(body == bytes) << name << ": " << body.size() << " bytes for " << bytes.size();
            }
            EXPECT_EQ(server->state().storedFileBytes(), total);
            if (withFolder && run == 0) startServer(onFolder());
        }
    }
}

// A download holds the state file only while it reads each piece: between two pieces the write-ahead log
// checkpoints whole, and each piece checks that it still reads the file it began with, so a file removed
// meanwhile, or whose row another file took, ends the body short instead of sending another file's bytes.
TEST_F(StoredFilesTest, ADownloadHoldsTheFileOnlyForEachPieceAndNeverSplicesInAnotherFile) {
    struct Case {
        const char* name;
        // Run between the first piece and the second; "{}" is the file's stored name.
        const char* meanwhile;
        bool goesOn;
    };
    const Case cases[] = {
        {"another file stored", "INSERT INTO files SELECT 'x.pdf', owner, serial + 1, content_type, original_name, "
                                "zeroblob(10) FROM files WHERE stored_name = '{}'", true},
        {"the file removed", "DELETE FROM files WHERE stored_name = '{}'", false},
        {"its row id taken by another file",
         "CREATE TEMP TABLE gone AS SELECT rowid AS id, * FROM files WHERE stored_name = '{}';"
         "DELETE FROM files WHERE stored_name = '{}';"
         "INSERT INTO files (rowid, stored_name, owner, serial, content_type, original_name, bytes) SELECT id, "
         "'other.pdf', 'other@example.test', serial + 1, content_type, original_name, zeroblob(length(bytes)) FROM gone",
         false},
        {"its row and name taken by another file",
         "CREATE TEMP TABLE gone AS SELECT rowid AS id, * FROM files WHERE stored_name = '{}';"
         "DELETE FROM files WHERE stored_name = '{}';"
         "INSERT INTO files (rowid, stored_name, owner, serial, content_type, original_name, bytes) SELECT id, "
         "stored_name, 'other@example.test', serial + 1, content_type, original_name, zeroblob(length(bytes)) FROM gone",
         false},
    };
    const auto bytes = patterned(3 * SourceBody::pieceSize);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = onFolder();
        config.dataDirectory = (scratch / c.name).string();
        startServer(config);
        const auto stored = server->state().storeFiles({{.bytes = bytes, .contentType = "application/pdf"}}, "kept@example.test");
        ASSERT_TRUE(stored.ok());
        const auto name = stored->front().storedName;
        auto source = server->state().openFile(name);
        ASSERT_TRUE(source.ok()) << source.error().description();
        std::vector<std::uint8_t> piece(SourceBody::pieceSize);
        const auto first = (*source)->read(0, piece);
        ASSERT_TRUE(first.ok() && *first == piece.size());
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), bytes.begin()));

        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((scratch / c.name / ChatStore::fileName).c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "SELECT count(*) FROM files", nullptr, nullptr, nullptr), SQLITE_OK);
        int log = -1, copied = -1;
        EXPECT_EQ(sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, &log, &copied), SQLITE_OK)
            << "a reader between two pieces holds up the checkpoint: " << sqlite3_errmsg(db);
        EXPECT_EQ(log, 0);
        std::string sql = c.meanwhile;
        for (std::size_t at; (at = sql.find("{}")) != std::string::npos;) sql.replace(at, 2, name);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);

        std::fill(piece.begin(), piece.end(), 0xff);
        const auto next = (*source)->read(SourceBody::pieceSize, piece);
        EXPECT_EQ(next.ok(), c.goesOn);
        if (c.goesOn) {
            EXPECT_TRUE(std::equal(piece.begin(), piece.end(), bytes.begin() + SourceBody::pieceSize));
        } else {
            EXPECT_TRUE(std::all_of(piece.begin(), piece.end(), [](std::uint8_t b) { return b == 0xff; }));
        }
    }
}

// A file whose reads go well up to `good` bytes, then fail, or bring nothing, as a file that shrank does.
class FailingSource : public FileSource {
  public:
    FailingSource(std::size_t size, std::size_t good, bool failed) : size_(size), good_(good), failed_(failed) {}
    std::size_t size() const override { return size_; }
    Result<std::size_t> read(std::size_t offset, std::span<std::uint8_t> into) override {
        if (offset >= good_) {
            if (failed_) return Result<std::size_t>::failure(ErrorKind::database, "disk I/O error");
            return std::size_t{0};
        }
        const auto n = std::min(into.size(), good_ - offset);
        std::fill_n(into.begin(), n, std::uint8_t{'x'});
        return n;
    }

  private:
    std::size_t size_, good_;
    bool failed_;
};

// A source that fails midway ends the response's write with an error (the server then closes the
// connection), so that the client sees a body shorter than its length; never a response that is done.
TEST(SourceBodyTest, ASourceThatFailsMidwayEndsTheWriteWithAnErrorNotAShortCompleteBody) {
    constexpr auto piece = SourceBody::pieceSize;
    struct Case {
        const char* name;
        std::size_t size, good;
        bool failed;
    };
    const Case cases[] = {
        {"a whole file", 2 * piece + 10, 2 * piece + 10, false},
        {"a read that fails after the first piece", 2 * piece + 10, piece, true},
        {"a read that fails in the last piece", 2 * piece + 10, 2 * piece, true},
        {"a read that brings nothing before the end", 2 * piece + 10, piece + 5, false},
        {"a read that fails at once", 10, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boost::beast::http::response<SourceBody> response{boost::beast::http::status::ok, 11};
        response.body() = std::make_shared<FailingSource>(c.size, c.good, c.failed);
        response.prepare_payload();
        EXPECT_EQ(response[boost::beast::http::field::content_length], std::to_string(c.size));
        boost::beast::http::response_serializer<SourceBody> serializer(response);
        serializer.split(true);
        boost::beast::error_code error;
        std::size_t body = 0;
        const auto take = [&](boost::beast::error_code&, const auto& buffers) {
            std::size_t n = 0;
            for (const auto& buffer : boost::beast::buffers_range_ref(buffers)) n += buffer.size();
            if (serializer.is_header_done()) body += n;
            serializer.consume(n);
        };
        while (!error && !serializer.is_header_done()) serializer.next(error, take);
        ASSERT_FALSE(error);
        for (int step = 0; step < 100 && !error && !serializer.is_done(); ++step) serializer.next(error, take);
        if (c.good == c.size) {
            EXPECT_FALSE(error) << error.message();
            EXPECT_TRUE(serializer.is_done());
            EXPECT_EQ(body, c.size);
        } else {
            EXPECT_TRUE(error);
            EXPECT_FALSE(serializer.is_done());
            EXPECT_EQ(body, c.good);
        }
    }
}

// A data folder as servers write it today, each file's bytes in its row: made here with statements of its
// own, so that a change of the format that leaves such folders unreadable fails this test.
TEST_F(StoredFilesTest, AFolderWrittenWithTheFilesInItsTableOpensAndServesThem) {
    const auto folder = scratch / "data";
    std::filesystem::create_directories(folder);
    const std::string uid = "5d0c6f4e-2b1a-4c3d-9e8f-7a6b5c4d3e2f";
    const std::string name = "0123456789abcdef0123456789abcdef.pdf";
    const auto bytes = patterned(100'000);
    ConversationsByUUID row{.id = 1001, .customerId = 101, .content = "the contract", .timestamp = "2024-05-06T10:30:00",
                            .type = "file", .conversationUid = uid, .isFromWidget = true};
    row.files = std::vector<FileDataModel>{FileDataModel{.documentName = name}};
    const std::string schema = R"(
PRAGMA journal_mode = WAL;
CREATE TABLE tokens (token TEXT PRIMARY KEY, channel TEXT NOT NULL, customer TEXT, issued_at INTEGER NOT NULL,
                     serial INTEGER NOT NULL);
CREATE TABLE customers (id INTEGER PRIMARY KEY, email TEXT NOT NULL, name TEXT NOT NULL,
                        conversation_uid TEXT NOT NULL, created_at INTEGER NOT NULL);
CREATE TABLE conversations (uid TEXT PRIMARY KEY, id INTEGER NOT NULL, customer_id INTEGER NOT NULL,
                            resolved INTEGER NOT NULL);
CREATE TABLE messages (id INTEGER PRIMARY KEY, conversation_uid TEXT NOT NULL, row TEXT NOT NULL);
CREATE TABLE files (stored_name TEXT PRIMARY KEY, owner TEXT NOT NULL, serial INTEGER NOT NULL,
                    content_type TEXT NOT NULL, original_name TEXT NOT NULL, bytes BLOB NOT NULL);
CREATE TABLE counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT INTO customers VALUES (101, 'old@example.test', 'Olga', ')" + uid + R"(', 1714991400000);
INSERT INTO conversations VALUES (')" + uid + R"(', 501, 101, 0);
INSERT INTO counters VALUES ('customer', 102), ('conversation', 502), ('message', 1002), ('serial', 2);
)";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / ChatStore::fileName).c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    const auto insert = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& bind) {
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        bind(statement);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_finalize(statement);
    };
    const auto text = json::encode(row).value();
    insert("INSERT INTO messages VALUES (1001, ?, ?)", [&](sqlite3_stmt* s) {
        sqlite3_bind_text(s, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, text.c_str(), -1, SQLITE_TRANSIENT);
    });
    insert("INSERT INTO files VALUES (?, 'old@example.test', 1, 'application/pdf', 'contract.pdf', ?)", [&](sqlite3_stmt* s) {
        sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(s, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    });
    sqlite3_close(db);

    auto config = onFolder();
    config.maxStoredFileBytesPerCustomer = bytes.size() + 10;
    startServer(config);
    // The history names the file where this server serves it, and it comes back whole.
    const auto customer = server->state().findByEmail("old@example.test");
    ASSERT_TRUE(customer);
    const auto page = server->state().historyPage(customer->customerId, 1, 10);
    ASSERT_EQ(page.rows.size(), 1u);
    ASSERT_TRUE(page.rows[0].files && page.rows[0].files->size() == 1);
    EXPECT_EQ(page.rows[0].files->front().url, server->baseUrl() + "files/" + name);
    EXPECT_EQ(server->state().file(name)->originalName, "contract.pdf");
    EXPECT_TRUE(fetched(name, "application/pdf") == std::string(bytes.begin(), bytes.end()));
    // Its length counts against its owner's quota, and ids go on past the kept ones.
    EXPECT_EQ(server->state().storedFileBytes(), bytes.size());
    EXPECT_FALSE(server->state().storeFiles({{.bytes = std::vector<std::uint8_t>(11)}}, "old@example.test").ok());
    EXPECT_TRUE(server->state().storeFiles({{.bytes = std::vector<std::uint8_t>(10)}}, "old@example.test").ok());
    const auto next = server->state().addCustomerMessage({.conversationUid = uid, .content = "again"});
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(next->id, 1002);
}

} // namespace
} // namespace zorvane::chatserver::test
