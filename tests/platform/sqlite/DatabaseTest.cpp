/*
 * Exercises the SQLite connection wrapper against real files in a scratch directory or in memory:
 * opening and file permissions, journal files, keys, error reporting, row ids, transaction
 * endings, failed writes inside a transaction, and the statement cache. Two helpers read a file's
 * permission bits and count a table's rows. Each test builds its own connection and checks what
 * the wrapper reports after each call, with WriteFaults injecting failed writes where needed.
 */
#include "platform/sqlite/Database.h"
#include "platform/sqlite/Transaction.h"

#include "support/ScratchDirectory.h"
#include "support/WriteFaults.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sys/stat.h>

using namespace zorvane;

namespace {

// Returns only the permission bits (mask 0777), so the 0600 checks ignore the file type bits;
// gives 0 if stat fails.
unsigned permissions(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

// Gives -1 when the query fails, returns no row, or the count cannot be read as an int64, so a
// broken read never equals an expected count.
std::int64_t count(Database& db, const char* table = "t") {
    auto rows = db.executeQuery(std::string("SELECT count(*) FROM ") + table);
    if (!rows || !rows->next()) return -1;
    return rows->int64(0).value_or(-1);
}

// Constructing does not touch the disk. open() creates the file with mode 0600 and a 5000 ms busy
// timeout, and close() leaves the file in place.
TEST(Database, OpensNothingUntilAskedAndCreatesTheFileOwnerOnly) {
    zorvane::testing::ScratchDirectory dir;
    const std::string path = dir.file("store.db");
    Database db(path);
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(db.goodConnection());
    EXPECT_FALSE(std::filesystem::exists(path));

    ASSERT_TRUE(db.open()) << db.lastErrorMessage();
    EXPECT_TRUE(db.isOpen());
    EXPECT_TRUE(db.goodConnection());
    EXPECT_EQ(permissions(path), 0600u);
    EXPECT_EQ(db.busyTimeout(), std::chrono::milliseconds(5000));

    db.close();
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(std::filesystem::exists(path));
}

// Each case switches the journal mode, then holds a write transaction open so the journal files
// exist while their modes are checked. DELETE mode makes one -journal file; WAL makes -wal and
// -shm.
TEST(Database, JournalFilesAreOwnerOnlyToo) {
    const struct {
        const char* journalMode;
        std::vector<const char*> suffixes;
    } cases[] = {{"DELETE", {"-journal"}}, {"WAL", {"-wal", "-shm"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.journalMode);
        zorvane::testing::ScratchDirectory dir;
        const std::string path = dir.file("store.db");
        Database db(path);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeStatements(std::string("PRAGMA journal_mode = ") + c.journalMode +
                                         "; CREATE TABLE t (x); INSERT INTO t VALUES (1);"));
        // Journals exist while a write transaction is under way.
        ASSERT_TRUE(db.beginTransaction().ok());
        ASSERT_TRUE(db.executeUpdate("INSERT INTO t VALUES (?)", {2}).ok());
        for (const char* suffix : c.suffixes) {
            ASSERT_TRUE(std::filesystem::exists(path + suffix)) << suffix;
            EXPECT_EQ(permissions(path + suffix), 0600u) << suffix;
        }
        ASSERT_TRUE(db.commit().ok());
    }
}

// The key is accepted only before open() and refused after it. The file it writes still opens on a
// connection with no key, and it still starts with the plain 16-byte SQLite header.
TEST(Database, KeyLeavesTheFileReadableWithoutIt) {
    zorvane::testing::ScratchDirectory dir;
    const std::string path = dir.file("store.db");
    {
        Database keyed(path);
        EXPECT_TRUE(keyed.setKey("a pass phrase"));
        ASSERT_TRUE(keyed.open());
        EXPECT_FALSE(keyed.setKey("too late"));
        ASSERT_TRUE(keyed.executeStatements("CREATE TABLE t (x TEXT)"));
        ASSERT_TRUE(keyed.executeUpdate("INSERT INTO t VALUES (?)", {"kept"}).ok());
    }
    Database plain(path);
    ASSERT_TRUE(plain.open()) << plain.lastErrorMessage();
    auto rows = plain.executeQuery("SELECT x FROM t");
    ASSERT_TRUE(rows.ok());
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->string("x"), "kept");

    std::ifstream file(path, std::ios::binary);
    std::string header(16, '\0');
    file.read(header.data(), 16);
    EXPECT_EQ(header, std::string("SQLite format 3\0", 16));
}

TEST(Database, OpenFailsWithTheReason) {
    zorvane::testing::ScratchDirectory dir;
    const std::string notADatabase = dir.file("notes.txt");
    // A 4096-byte text file with no SQLite header, so open() fails with SQLite's "file is not a
    // database". The second case fails because the parent directory does not exist.
    std::ofstream(notADatabase) << std::string(4096, 'x');
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {notADatabase, "file is not a database"},
        {dir.file("missing/store.db"), "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Database db(c.path);
        EXPECT_FALSE(db.open());
        EXPECT_FALSE(db.isOpen());
        EXPECT_NE(db.lastErrorMessage().find(c.message), std::string::npos) << db.lastErrorMessage();
    }
}

// Each case is run both as an update and as a query. The update's error message must also be what
// lastErrorMessage reports, and lastErrorCode must give the extended code, such as
// SQLITE_CONSTRAINT_UNIQUE rather than plain SQLITE_CONSTRAINT.
TEST(Database, ErrorsCarrySqlitesMessage) {
    zorvane::testing::ScratchDirectory dir;
    Database db(dir.file("store.db"));
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.executeStatements("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
                                     "INSERT INTO t (name) VALUES ('taken');"));
    const struct {
        const char* sql;
        std::vector<Value> values;
        const char* message;
        int code;
    } cases[] = {
        {"INSER INTO t (name) VALUES (?)", {"x"}, "syntax error", SQLITE_ERROR},
        {"INSERT INTO nope VALUES (?)", {1}, "no such table: nope", SQLITE_ERROR},
        {"INSERT INTO t (name) VALUES (?)", {"taken"}, "UNIQUE constraint failed: t.name", SQLITE_CONSTRAINT_UNIQUE},
        {"INSERT INTO t (name) VALUES (?)", {std::optional<std::string>()}, "NOT NULL constraint failed: t.name",
         SQLITE_CONSTRAINT_NOTNULL},
        {"INSERT INTO t (name) VALUES (?)", {}, "takes 1 values, 0 given", SQLITE_ERROR},
        {"INSERT INTO t (name) VALUES (?); DELETE FROM t", {"y"}, "only one statement", SQLITE_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto updated = db.executeUpdate(c.sql, c.values);
        ASSERT_FALSE(updated.ok());
        EXPECT_EQ(updated.error().kind, ErrorKind::database);
        EXPECT_NE(updated.error().message.find(c.message), std::string::npos) << updated.error().message;
        EXPECT_EQ(db.lastErrorMessage(), updated.error().message);
        EXPECT_EQ(db.lastErrorCode(), c.code);

        auto queried = db.executeQuery(c.sql, c.values);
        // The query path may fail on prepare or on its first step, so the check only requires that
        // it yields no row.
        ASSERT_FALSE(queried.ok() && queried->next());
    }
    // Only the 'taken' row from setup remains, so none of the failing statements inserted
    // anything.
    EXPECT_EQ(count(db), 1);

    // The script stops at its failing statement, and the reported message is that statement's own.
    EXPECT_FALSE(db.executeStatements("CREATE TABLE u (x); CREATE TABLE t (y);"));
    EXPECT_EQ(db.lastErrorMessage(), "table t already exists");

    // A successful call that matches no row still succeeds and resets the last error to SQLite's
    // "not an error" and SQLITE_OK.
    ASSERT_TRUE(db.executeUpdate("DELETE FROM t WHERE name = ?", {"nobody"}).ok());
    EXPECT_EQ(db.lastErrorMessage(), "not an error");
    EXPECT_EQ(db.lastErrorCode(), SQLITE_OK);

    db.close();
    // After close(), both query and update return a database-kind error with a fixed message
    // instead of reaching SQLite.
    for (auto failure : {db.executeQuery("SELECT 1").error(), db.executeUpdate("DELETE FROM t").error()}) {
        EXPECT_EQ(failure.kind, ErrorKind::database);
        EXPECT_EQ(failure.message, "the database is not open");
    }
    EXPECT_FALSE(db.executeStatements("SELECT 1"));
    EXPECT_EQ(db.lastErrorMessage(), "the database is not open");
}

TEST(Database, RowIdsAndChanges) {
    Database db(":memory:");
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.executeStatements("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER)"));
    // 1 << 40 is 1099511627776, wider than 32 bits, so lastInsertRowId must carry the full 64-bit
    // value.
    const std::int64_t bigId = std::int64_t{1} << 40;
    ASSERT_TRUE(db.executeUpdate("INSERT INTO t (id, n) VALUES (?, 0)", {bigId}).ok());
    EXPECT_EQ(db.lastInsertRowId(), bigId);
    // Without an explicit id, SQLite gives each row the largest existing id plus one. The two rows
    // get bigId + 1 and bigId + 2, and the last insert id is the second.
    ASSERT_TRUE(db.executeUpdate("INSERT INTO t (n) VALUES (?), (?)", {1, 1}).ok());
    EXPECT_EQ(db.lastInsertRowId(), bigId + 2);
    ASSERT_TRUE(db.executeUpdate("UPDATE t SET n = ? WHERE n = ?", {5, 1}).ok());
    // changes() counts the rows touched by the last statement: both rows with n = 1.
    EXPECT_EQ(db.changes(), 2);
}

// Three rows are inserted in each case, and only an explicit commit keeps them. In the scopeExit
// case nothing ends the Transaction, so it ends when its object leaves the else block. In the
// close case the connection is closed and reopened mid-transaction.
TEST(Database, UncommittedTransactionsLeaveNothing) {
    enum class Ending { commit, rollback, scopeExit, databaseRollback, close };
    const struct {
        Ending ending;
        std::int64_t rowsAfter;
    } cases[] = {{Ending::commit, 3},
                 {Ending::rollback, 0},
                 {Ending::scopeExit, 0},
                 {Ending::databaseRollback, 0},
                 {Ending::close, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ending));
        zorvane::testing::ScratchDirectory dir;
        Database db(dir.file("store.db"));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeStatements("CREATE TABLE t (x)"));
        // This case drives the transaction through Database itself rather than through a
        // Transaction object.
        if (c.ending == Ending::databaseRollback) {
            ASSERT_TRUE(db.beginTransaction().ok());
            for (int i = 0; i < 3; ++i) ASSERT_TRUE(db.executeUpdate("INSERT INTO t VALUES (?)", {i}).ok());
            EXPECT_TRUE(db.isInTransaction());
            ASSERT_TRUE(db.rollback().ok());
        } else {
            auto transaction = Transaction::begin(db);
            ASSERT_TRUE(transaction.ok());
            for (int i = 0; i < 3; ++i) ASSERT_TRUE(db.executeUpdate("INSERT INTO t VALUES (?)", {i}).ok());
            EXPECT_TRUE(db.isInTransaction());
            switch (c.ending) {
            case Ending::commit: ASSERT_TRUE(transaction->commit().ok()); break;
            case Ending::rollback: ASSERT_TRUE(transaction->rollback().ok()); break;
            case Ending::close:
                db.close();
                // Reopening gives a fresh connection on the same file, which must show neither the
                // open transaction nor its rows.
                ASSERT_TRUE(db.open());
                break;
            default: break;
            }
        }
        EXPECT_FALSE(db.isInTransaction());
        EXPECT_EQ(count(db), c.rowsAfter);
    }
}

// A write that fails inside a transaction: after an I/O error SQLite has rolled the transaction back on its
// own, and with `setFailuresEndTransactions` any failure ends it. Either way none of its later writes runs on
// its own in autocommit: they are refused, the commit fails with the first failure, and the rollback ends it,
// after which the connection works as before.
TEST(Database, ATransactionEndedByAFailedWriteRefusesItsLaterWritesUntilItIsRolledBack) {
    using zorvane::testing::WriteFaults;
    // Cases: an I/O error with and without setFailuresEndTransactions, and a full-disk fault with
    // it on.
    const struct {
        WriteFaults::Kind fault;
        bool failuresEnd;
    } cases[] = {{WriteFaults::Kind::ioError, false}, {WriteFaults::Kind::ioError, true}, {WriteFaults::Kind::full, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.fault)) + (c.failuresEnd ? " ending" : ""));
        zorvane::testing::ScratchDirectory dir;
        WriteFaults faults;
        Database db(dir.file("store.db"));
        ASSERT_TRUE(db.open());
        db.setFailuresEndTransactions(c.failuresEnd);
        ASSERT_TRUE(db.executeStatements("CREATE TABLE t (x)"));
        ASSERT_TRUE(db.beginTransaction().ok());
        // The first change of the file writes the journal: that write fails.
        faults.failWrite(1, c.fault);
        auto first = db.executeUpdate("INSERT INTO t VALUES (1)");
        ASSERT_FALSE(first.ok());
        // The wrapper still reports the transaction as open and records the first failure, whose
        // message matches the failed write's.
        EXPECT_TRUE(db.isInTransaction()) << "ended here only by its owner";
        ASSERT_TRUE(db.transactionFailure().has_value());
        EXPECT_EQ(db.transactionFailure()->message, first.error().message);
        // Both write paths are refused while the failure is recorded, rather than running in
        // autocommit after SQLite's own rollback.
        EXPECT_FALSE(db.executeUpdate("INSERT INTO t VALUES (2)").ok()) << "a later write ran on its own";
        EXPECT_FALSE(db.executeStatements("INSERT INTO t VALUES (3)"));
        EXPECT_EQ(count(db), 0) << "reads still run";
        // commit() fails while a failure is recorded. Only rollback() clears both the transaction
        // and the recorded failure.
        EXPECT_FALSE(db.commit().ok());
        EXPECT_TRUE(db.rollback().ok());
        EXPECT_FALSE(db.isInTransaction());
        EXPECT_FALSE(db.transactionFailure().has_value());
        EXPECT_EQ(count(db), 0);

        // A new transaction after the rollback writes and commits normally, leaving exactly one
        // row.
        ASSERT_TRUE(db.beginTransaction().ok());
        EXPECT_TRUE(db.executeUpdate("INSERT INTO t VALUES (4)").ok());
        EXPECT_TRUE(db.commit().ok());
        EXPECT_EQ(count(db), 1);
    }
}

// The cache is keyed by SQL text. The 50 inserts, five selects and one missing-row select prepare
// only two statements, one per text, and each use binds only its own values.
TEST(Database, StatementCacheServesRepeatedTextsWithTheirOwnValues) {
    Database db(":memory:");
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.executeStatements("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)"));
    const std::size_t preparedBefore = db.statementsPrepared();
    const std::size_t cachedBefore = db.cachedStatementCount();

    const char* insert = "INSERT INTO t (id, name) VALUES (?, ?)";
    const char* select = "SELECT name FROM t WHERE id = ?";
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(db.executeUpdate(insert, {i, "name " + std::to_string(i)}).ok());
    for (int i : {7, 0, 49, 7, 12}) {
        auto rows = db.executeQuery(select, {i});
        ASSERT_TRUE(rows.ok());
        ASSERT_TRUE(rows->next());
        EXPECT_EQ(rows->string("name"), "name " + std::to_string(i));
        EXPECT_FALSE(rows->next());
    }
    // Values do not linger from one use to the next: a missing row gives no row.
    auto missing = db.executeQuery(select, {1000});
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->next());
    // preparedBefore is taken after the table is created, so +2 counts just the insert and the
    // select.
    EXPECT_EQ(db.statementsPrepared(), preparedBefore + 2);

    // The same text while its statement is still being read: a second statement serves it.
    auto outer = db.executeQuery(select, {3});
    ASSERT_TRUE(outer.ok() && outer->next());
    auto inner = db.executeQuery(select, {4});
    ASSERT_TRUE(inner.ok() && inner->next());
    EXPECT_EQ(outer->string(0), "name 3");
    EXPECT_EQ(inner->string(0), "name 4");
    EXPECT_EQ(db.statementsPrepared(), preparedBefore + 3);
    EXPECT_EQ(db.cachedStatementCount(), cachedBefore + 2);

    // Without the cache every use prepares its own statement, with the same results.
    db.setShouldCacheStatements(false);
    EXPECT_EQ(db.cachedStatementCount(), 0u);
    EXPECT_EQ(outer->string(0), "name 3") << "a statement in use survives the cache being dropped";
    for (int i : {5, 6}) {
        auto rows = db.executeQuery(select, {i});
        ASSERT_TRUE(rows.ok() && rows->next());
        EXPECT_EQ(rows->string(0), "name " + std::to_string(i));
    }
    // Each of the two uncached selects prepares its own statement: 3 + 2 = 5 since preparedBefore.
    EXPECT_EQ(db.statementsPrepared(), preparedBefore + 5);
}

} // namespace
