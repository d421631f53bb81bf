/*
 * Checks the rows object returned by executeQuery: reading columns by index or by name, typed
 * reads and their ranges, and behaviour before the first and after the last row. It also covers
 * what happens when the database is closed or destroyed, when a read lock is held, and when a step
 * fails. Each test gets a fresh file holding the two rows set up by the fixture.
 */
#include "platform/sqlite/Database.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace zorvane;

namespace {

class ResultSetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(db->open());
        // Row 1 has big = 2^32, just past the 32-bit range. Row 2 has a NULL Name and big =
        // -2147483648, the smallest int32.
        ASSERT_TRUE(db->executeStatements("CREATE TABLE t (id INTEGER PRIMARY KEY, Name TEXT, big INTEGER);"
                                          "INSERT INTO t VALUES (1, 'one', 4294967296), (2, NULL, -2147483648);"));
    }

    zorvane::testing::ScratchDirectory dir;
    // Held by unique_ptr so a test can destroy the Database while its rows are still alive.
    std::unique_ptr<Database> db = std::make_unique<Database>(dir.file("rows.db"));
};

TEST_F(ResultSetTest, ColumnsByNameAndIndex) {
    auto rows = db->executeQuery("SELECT id, Name, big FROM t ORDER BY id");
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows->columnCount(), 3);
    EXPECT_EQ(rows->columnNames(), (std::vector<std::string>{"id", "Name", "big"}));
    // Name lookup ignores case ("name", "NAME" and "Name" all match), and reads before the first
    // next() give nullopt.
    EXPECT_EQ(rows->string("name"), std::nullopt) << "nothing to read before the first row";

    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->string("NAME"), "one");
    EXPECT_EQ(rows->int64("big"), std::int64_t{1} << 32);
    EXPECT_EQ(rows->int32("big"), std::nullopt) << "too wide for 32 bits";
    EXPECT_EQ(rows->int32(0), 1);
    // An out-of-range index and an unknown name both give nullopt, and isNull treats an unknown
    // column as null.
    EXPECT_EQ(rows->string(5), std::nullopt);
    EXPECT_EQ(rows->string("missing"), std::nullopt);
    EXPECT_TRUE(rows->isNull("missing"));

    ASSERT_TRUE(rows->next());
    EXPECT_TRUE(rows->isNull("Name"));
    EXPECT_EQ(rows->string("Name"), std::nullopt);
    EXPECT_EQ(rows->int32("big"), -2147483648);

    EXPECT_FALSE(rows->next());
    EXPECT_FALSE(rows->next());
    // next() stays false after the end, reads give nullopt, and a normal end records no error.
    EXPECT_EQ(rows->int32(0), std::nullopt);
    EXPECT_FALSE(rows->error().has_value());
    EXPECT_EQ(rows->columnCount(), 3) << "names stay after the end";
}

TEST_F(ResultSetTest, OutlivesItsDatabase) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy);
        // The first pass closes the database, so the second pass must reopen it before querying.
        if (!db->isOpen()) {
            ASSERT_TRUE(db->open());
        }
        auto rows = db->executeQuery("SELECT id FROM t ORDER BY id");
        ASSERT_TRUE(rows.ok());
        ASSERT_TRUE(rows->next());
        if (destroy) {
            db.reset();
        } else {
            db->close();
        }
        EXPECT_EQ(rows->int32(0), std::nullopt);
        EXPECT_FALSE(rows->next());
        EXPECT_EQ(rows->columnCount(), 1);
    }
}

TEST_F(ResultSetTest, ReadingToTheEndReleasesTheReadLock) {
    Database writer(db->path());
    ASSERT_TRUE(writer.open());
    // Without waiting, a writer fails at once while a reader still holds its lock.
    writer.setBusyTimeout(std::chrono::milliseconds(0));

    auto rows = db->executeQuery("SELECT id FROM t");
    ASSERT_TRUE(rows.ok());
    ASSERT_TRUE(rows->next());
    auto blocked = writer.executeUpdate("INSERT INTO t (id) VALUES (?)", {3});
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().message, "database is locked");

    // Stepping past the last row releases the read lock, so the same insert now succeeds. close()
    // on rows not read to the end does the same.
    while (rows->next()) {
    }
    EXPECT_TRUE(writer.executeUpdate("INSERT INTO t (id) VALUES (?)", {3}).ok());

    auto closedEarly = db->executeQuery("SELECT id FROM t");
    ASSERT_TRUE(closedEarly.ok() && closedEarly->next());
    closedEarly->close();
    EXPECT_TRUE(writer.executeUpdate("INSERT INTO t (id) VALUES (?)", {4}).ok());
}

TEST_F(ResultSetTest, StepErrorsEndTheRowsWithTheMessage) {
    // The failure shows only when the row is computed.
    auto rows = db->executeQuery("SELECT abs(?)", {std::numeric_limits<std::int64_t>::min()});
    ASSERT_TRUE(rows.ok());
    EXPECT_FALSE(rows->next());
    ASSERT_TRUE(rows->error().has_value());
    EXPECT_EQ(rows->error()->message, "integer overflow");
    EXPECT_EQ(db->lastErrorMessage(), "integer overflow");
}

} // namespace
