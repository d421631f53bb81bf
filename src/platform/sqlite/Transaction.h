#pragma once

#include "platform/foundation/Result.h"

namespace zorvane {

class Database;

// A transaction that rolls back unless committed, so an early return or a failed step leaves nothing
// half-written. Begins immediately (see `Database::beginTransaction`). Scoped: it must not outlive its
// `Database`.
class Transaction {
  public:
    static Result<Transaction> begin(Database& database);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    Result<void> commit();
    Result<void> rollback();
    bool isActive() const { return database_ != nullptr; }

  private:
    explicit Transaction(Database& database) : database_(&database) {}

    Database* database_;
};

} // namespace zorvane
