#pragma once

#include "platform/foundation/Result.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace zorvane {

class Statement;

// The state one `Database` shares with the result sets it hands out: the SQLite handle, the statement
// cache and the last error. Result sets hold it by `shared_ptr`, so it outlives a destroyed `Database`;
// its handle does not: closing finalizes every statement, those of open result sets included.
class Connection {
  public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void attach(sqlite3* db) { db_ = db; }
    sqlite3* handle() const { return db_; }
    bool isOpen() const { return db_ != nullptr; }
    void close();

    // A statement for `sql`, marked in use: the cached one when it is free, otherwise a new one (cached
    // if the cache has room). The caller resets it and clears `inUse` when done.
    Result<std::shared_ptr<Statement>> statement(std::string_view sql);
    void release(Statement& statement);

    // Turning the cache off drops what it holds; statements still in use finish their work first.
    void setCacheStatements(bool cache);
    std::size_t cachedStatementCount() const { return cache_.size(); }
    std::size_t statementsPrepared() const { return prepared_; }

    // Remembers a failure for `lastErrorMessage()` and hands it back for returning.
    Error fail(Error error, int code = 1 /* SQLITE_ERROR */);
    // The connection's current SQLite error, with its extended code.
    Error failFromSqlite();
    void succeed();
    const std::string& lastErrorMessage() const { return lastErrorMessage_; }
    int lastErrorCode() const { return lastErrorCode_; }

    // The transaction begun by `Database::beginTransaction` lasts, for this connection, until `commit` or
    // `rollback` ends it, even when SQLite has rolled it back on its own after a failure (always after an
    // I/O error, after a full disk or no memory sometimes): until then its later writes are refused, so
    // that none of them runs in autocommit, committed on its own.
    void transactionBegun();
    void transactionEnded();
    bool hasBegunTransaction() const { return begun_; }
    // Why the open transaction ended early; none while it runs (or none is open).
    const std::optional<Error>& transactionEnd();
    // With it, any failure inside a transaction ends it at once (rolled back, if SQLite left it open), as
    // SQLite itself does after some failures: a transaction fails whole.
    void setFailuresEndTransactions(bool end) { failuresEnd_ = end; }
    bool failuresEndTransactions() const { return failuresEnd_; }
    // Ends the open transaction early for `cause`.
    void endTransactionEarly(const Error& cause);

  private:
    // Enough for every statement text a store uses; beyond it statements are prepared per use.
    static constexpr std::size_t maximumCachedStatements = 256;

    sqlite3* db_ = nullptr;
    bool cacheStatements_ = true;
    std::map<std::string, std::shared_ptr<Statement>, std::less<>> cache_;
    // Statements outside the cache that a result set may still hold, finalized on close.
    std::vector<std::weak_ptr<Statement>> uncached_;
    std::size_t prepared_ = 0;
    std::string lastErrorMessage_ = "not an error";
    int lastErrorCode_ = 0;
    bool begun_ = false;
    bool failuresEnd_ = false;
    std::optional<Error> ended_;
};

} // namespace zorvane
