#pragma once

#include "platform/sqlite/Database.h"
#include "store/StoreConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace zorvane::testing {

// While one lives, a reader on another connection keeps this thread's commits to the store file from taking
// it: each fails at once instead of waiting, and is rolled back.
class CommitsRefused {
  public:
    explicit CommitsRefused(const std::string& path) : reader_(path) {
        EXPECT_TRUE(reader_.open());
        EXPECT_TRUE(reader_.beginDeferredTransaction().ok());
        auto rows = reader_.executeQuery("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS");
        EXPECT_TRUE(rows.ok() && rows->next());
        own_ = StoreConnection::acquire(path);
        EXPECT_NE(own_, nullptr);
        if (own_) own_->setBusyTimeout(std::chrono::milliseconds(0));
    }
    ~CommitsRefused() {
        if (own_) own_->setBusyTimeout(Database::defaultBusyTimeout);
        EXPECT_TRUE(reader_.rollback().ok());
    }
    CommitsRefused(const CommitsRefused&) = delete;
    CommitsRefused& operator=(const CommitsRefused&) = delete;

  private:
    Database reader_;
    Database* own_ = nullptr;
};

} // namespace zorvane::testing
