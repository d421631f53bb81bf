#pragma once

#include "store/ConversationByZeroId.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/sqlite/Database.h"
#include "store/DatabaseChat.h"
#include "store/StoreConnection.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace zorvane::testing {

// A store whose file lives in the test environment's documents directory.
class StoreTest : public ::testing::Test {
  public:
    explicit StoreTest(TestEnvironment::Options options = {}) : env(options) {}

    static ConversationsByUUID message(std::int64_t id, std::optional<std::string> tempChatId,
                                       std::string content, std::string timestamp = "2024-03-05T14:07:09") {
        return ConversationsByUUID{.id = id,
                                   .customerId = 12,
                                   .tempChatId = std::move(tempChatId),
                                   .content = std::move(content),
                                   .timestamp = std::move(timestamp),
                                   .type = "text",
                                   .conversationUid = "CONV"};
    }

  protected:
    void SetUp() override {
        store = std::make_unique<DatabaseChat>();
        store->CreateChatDatabase();
        log.clear();
    }

    std::string path() const { return (dir.path() / "Kestrune.db").string(); }

    // A connection of the test's own, for looking at the file beside the store.
    std::unique_ptr<Database> inspect() const {
        auto db = std::make_unique<Database>(path());
        EXPECT_TRUE(db->open());
        return db;
    }

    std::int64_t count(const std::string& sql) const {
        auto db = inspect();
        auto rows = db->executeQuery(sql);
        EXPECT_TRUE(rows.ok()) << sql;
        return rows.ok() && rows->next() ? rows->int64(0).value_or(-1) : -1;
    }

    // Runs `work` on a thread of its own, as a worker would, and waits for it: a transaction on the main loop's
    // thread (the test's) leaves what the file is owed, its tables aside, to the retry.
    static void offTheLoop(const std::function<void()>& work) { std::thread(work).join(); }

    std::size_t linesEqualTo(const std::string& text) const { return env.logLinesEqualTo(text); }

    TestEnvironment env;
    const ScratchDirectory& dir = env.documents();
    CapturingSink& log = env.log();
    std::unique_ptr<DatabaseChat> store;
};

} // namespace zorvane::testing
