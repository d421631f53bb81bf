#include "platform/sqlite/Connection.h"

#include "platform/sqlite/Statement.h"

#include <sqlite3.h>

#include <algorithm>

namespace zorvane {

Connection::~Connection() { close(); }

void Connection::close() {
    // Closing rolls back whatever was open.
    transactionEnded();
    if (!db_) return;
    for (auto& [sql, statement] : cache_) statement->finalize();
    cache_.clear();
    for (auto& weak : uncached_)
        if (auto statement = weak.lock()) statement->finalize();
    uncached_.clear();
    // Every statement is finalized, so the handle closes at once; v2 only guards against a leak.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

Result<std::shared_ptr<Statement>> Connection::statement(std::string_view sql) {
    if (!db_) return fail(Error{ErrorKind::database, "the database is not open", {}}, SQLITE_MISUSE);
    auto cached = cache_.find(sql);
    if (cached != cache_.end() && !cached->second->inUse) {
        cached->second->inUse = true;
        return cached->second;
    }
    const bool keep = cacheStatements_ && cached == cache_.end() && cache_.size() < maximumCachedStatements;
    auto prepared = Statement::prepare(db_, sql, keep);
    if (!prepared) {
        const int code = sqlite3_extended_errcode(db_);
        return fail(prepared.error(), code == SQLITE_OK ? SQLITE_ERROR : code);
    }
    ++prepared_;
    std::shared_ptr<Statement> statement = std::move(prepared).value();
    statement->inUse = true;
    if (keep) {
        cache_.emplace(std::string(sql), statement);
    } else {
        std::erase_if(uncached_, [](const auto& weak) { return weak.expired(); });
        uncached_.push_back(statement);
    }
    return statement;
}

void Connection::setCacheStatements(bool cache) {
    cacheStatements_ = cache;
    if (cache) return;
    for (auto& [sql, statement] : cache_) {
        if (statement->inUse) uncached_.push_back(statement);
    }
    cache_.clear();
}

void Connection::release(Statement& statement) {
    statement.reset();
    statement.inUse = false;
}

Error Connection::fail(Error error, int code) {
    lastErrorMessage_ = error.message;
    lastErrorCode_ = code;
    if (begun_ && !ended_ && (failuresEnd_ || (db_ && sqlite3_get_autocommit(db_) != 0))) endTransactionEarly(error);
    return error;
}

void Connection::transactionBegun() {
    begun_ = true;
    ended_.reset();
}

void Connection::transactionEnded() {
    begun_ = false;
    ended_.reset();
}

const std::optional<Error>& Connection::transactionEnd() {
    // Ended by SQLite without a failure seen here (a ROLLBACK run as a plain statement).
    if (begun_ && !ended_ && db_ && sqlite3_get_autocommit(db_) != 0)
        ended_ = Error{ErrorKind::database, "the transaction was rolled back", {}};
    return ended_;
}

void Connection::endTransactionEarly(const Error& cause) {
    if (!begun_ || ended_) return;
    ended_ = cause;
    // What SQLite left open goes now: a pending statement of it is aborted, and the write lock is let go
    // before the owner gets round to its rollback.
    if (db_ && sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Error Connection::failFromSqlite() {
    if (!db_) return fail(Error{ErrorKind::database, "the database is not open", {}}, SQLITE_MISUSE);
    return fail(Error{ErrorKind::database, sqlite3_errmsg(db_), {}}, sqlite3_extended_errcode(db_));
}

void Connection::succeed() {
    lastErrorMessage_ = "not an error";
    lastErrorCode_ = SQLITE_OK;
}

} // namespace zorvane
