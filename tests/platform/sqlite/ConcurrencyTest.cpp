/*
 * Runs two threads that each open their own connection to one file and insert 1000 rows in four
 * transactions of 250, then reopens the file and checks that each writer's rows all arrived. A
 * latch starts both writers together after both have opened, so their transactions overlap.
 * Failures are collected per writer and checked only after both threads are joined.
 */
#include "platform/sqlite/Database.h"
#include "platform/sqlite/Transaction.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

using namespace zorvane;

namespace {

// Two connections writing the same file at the same time: the busy timeout makes each wait for the
// other's transaction instead of failing, so every row arrives. Each writer's whole work stays far below
// the timeout, so neither can be kept waiting past it.
TEST(Concurrency, TwoWritersLoseNothing) {
    zorvane::testing::ScratchDirectory dir;
    const std::string path = dir.file("shared.db");
    {
        Database setup(path);
        ASSERT_TRUE(setup.open());
        ASSERT_TRUE(setup.executeStatements("CREATE TABLE t (writer INTEGER, n INTEGER, UNIQUE (writer, n))"));
    }

    constexpr int rowsPerWriter = 1000;
    constexpr int rowsPerTransaction = 250;
    std::latch start(2);
    // One list per writer, so the two threads never push into the same vector.
    std::vector<std::string> failures[2];
    auto write = [&](int writer) {
        Database db(path);
        if (!db.open()) {
            failures[writer].push_back(db.lastErrorMessage());
            // Counting down here still releases the other writer from arrive_and_wait, so a failed
            // open cannot leave it waiting forever.
            start.count_down();
            return;
        }
        start.arrive_and_wait();
        // first takes 0, 250, 500 and 750: four transactions that together cover n = 0 through
        // 999.
        for (int first = 0; first < rowsPerWriter; first += rowsPerTransaction) {
            auto transaction = Transaction::begin(db);
            if (!transaction) {
                failures[writer].push_back(transaction.error().message);
                return;
            }
            for (int n = first; n < first + rowsPerTransaction; ++n) {
                auto inserted = db.executeUpdate("INSERT INTO t (writer, n) VALUES (?, ?)", {writer, n});
                if (!inserted) failures[writer].push_back(inserted.error().message);
            }
            if (auto committed = transaction->commit(); !committed)
                failures[writer].push_back(committed.error().message);
        }
    };
    std::thread first(write, 0);
    std::thread second(write, 1);
    first.join();
    second.join();
    // The streamed message is evaluated only when the check fails, so front() is called only on a
    // non-empty list.
    EXPECT_TRUE(failures[0].empty()) << failures[0].front();
    EXPECT_TRUE(failures[1].empty()) << failures[1].front();

    Database check(path);
    ASSERT_TRUE(check.open());
    // One row per writer. With UNIQUE (writer, n), a count of 1000 with min 0 and max 999 means
    // every n arrived exactly once.
    auto rows = check.executeQuery("SELECT writer, count(*), min(n), max(n) FROM t GROUP BY writer ORDER BY writer");
    ASSERT_TRUE(rows.ok());
    for (int writer = 0; writer < 2; ++writer) {
        ASSERT_TRUE(rows->next());
        EXPECT_EQ(rows->int32(0), writer);
        EXPECT_EQ(rows->int32(1), rowsPerWriter);
        EXPECT_EQ(rows->int32(2), 0);
        EXPECT_EQ(rows->int32(3), rowsPerWriter - 1);
    }
    EXPECT_FALSE(rows->next());
}

} // namespace
