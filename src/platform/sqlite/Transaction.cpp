#include "platform/sqlite/Transaction.h"

#include "platform/sqlite/Database.h"

namespace zorvane {

Result<Transaction> Transaction::begin(Database& database) {
    if (auto begun = database.beginTransaction(); !begun) return begun.error();
    return Transaction(database);
}

Transaction::Transaction(Transaction&& other) noexcept : database_(other.database_) { other.database_ = nullptr; }

Transaction::~Transaction() {
    // A failed rollback here has nowhere to go; SQLite has rolled back already if the connection closed.
    if (database_) (void)database_->rollback();
}

Result<void> Transaction::commit() {
    if (!database_) return Result<void>::failure(ErrorKind::database, "the transaction has ended");
    auto committed = database_->commit();
    // A failed commit (the busy timeout ran out) leaves the transaction open for a retry or a rollback.
    if (committed) database_ = nullptr;
    return committed;
}

Result<void> Transaction::rollback() {
    if (!database_) return Result<void>::failure(ErrorKind::database, "the transaction has ended");
    Database* database = database_;
    database_ = nullptr;
    return database->rollback();
}

} // namespace zorvane
