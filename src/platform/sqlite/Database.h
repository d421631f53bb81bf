#pragma once

#include "platform/foundation/Result.h"
#include "platform/sqlite/ResultSet.h"
#include "platform/sqlite/Value.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

class Connection;
class Statement;

// One connection to an SQLite file. Statements run in autocommit mode unless a transaction is open;
// every value is bound to a `?` placeholder. Repeated statement texts are prepared once per connection
// and reused. A `Database` is used by one thread at a time; concurrent writers use one `Database` each,
// and the busy timeout makes them wait for each other instead of failing. SQLite does not queue waiting
// writers, so a writer that holds the lock for longer than the timeout in total can starve another: keep
// write transactions short and few.
class Database {
  public:
    static constexpr std::chrono::milliseconds defaultBusyTimeout{5000};

    // Opens nothing; ":memory:" gives a private in-memory database.
    explicit Database(std::string path);
    // Closes the connection (see `ResultSet` for result sets still open).
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& path() const { return path_; }

    // Accepted before `open()` and refused after. This SQLite does not encipher, so the key changes
    // nothing and the file stays readable without it, as the store requires; it is not kept either.
    bool setKey(std::string_view key);
    // Creates a missing file readable by the owner only, then opens it and reads its schema, so a file
    // that is not a database fails here rather than on the first query.
    bool open();
    void close();
    bool isOpen() const;
    // Open, and able to read the schema.
    bool goodConnection();
    // Open on a file it cannot write: SQLite opens a file that refuses writing read-only, and the connection
    // stays so however the file changes.
    bool isReadOnly() const;

    // SQLite's message for the last failure, "not an error" after a success.
    std::string lastErrorMessage() const;
    // SQLite's extended result code for the last failure (0 after a success).
    int lastErrorCode() const;

    // Runs several `;`-separated statements that take no values (schema creation).
    bool executeStatements(std::string_view sql);
    // Runs one statement with one value per `?`; rows it returns are stepped over.
    Result<void> executeUpdate(std::string_view sql, const std::vector<Value>& values = {});
    Result<ResultSet> executeQuery(std::string_view sql, const std::vector<Value>& values = {});

    // Immediate: the write lock is taken (waiting up to the busy timeout) when the transaction begins,
    // so two writers never deadlock upgrading their locks midway.
    //
    // A transaction begun here lasts until `commit` or `rollback` ends it. When SQLite rolls it back on its
    // own after a failure (always after an I/O error; after a full disk or no memory, when it chooses to),
    // it has ended early: from then on every write is refused (it would run in autocommit, committed on its
    // own), `commit` fails, and `rollback` ends it. Reads still run, outside any transaction.
    Result<void> beginTransaction();
    Result<void> beginDeferredTransaction();
    Result<void> commit();
    Result<void> rollback();
    // A transaction is open, or was begun and has not yet been ended by `commit` or `rollback`.
    bool isInTransaction() const;
    // Why the open transaction ended early: the failure that ended it. None while it runs.
    std::optional<Error> transactionFailure() const;
    // Any failure inside a transaction ends it early, as above, whether SQLite rolled it back or left it
    // open (then it is rolled back at once), and a failed begin counts as a transaction ended at once: a
    // transaction fails whole, and nothing of it is committed. Off by default.
    void setFailuresEndTransactions(bool end);

    std::int64_t lastInsertRowId() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    std::int64_t changes() const;

    void setBusyTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds busyTimeout() const { return busyTimeout_; }

    void setShouldCacheStatements(bool cache);
    std::size_t cachedStatementCount() const;
    // How many statements this connection has prepared, for checking that the cache is used.
    std::size_t statementsPrepared() const;

  private:
    Result<void> begin(std::string_view sql);
    // A write in a transaction that has ended early is refused (and `statement` released).
    Result<void> refuseEndedWrite(Statement& statement);

    std::string path_;
    std::shared_ptr<Connection> connection_;
    std::chrono::milliseconds busyTimeout_ = defaultBusyTimeout;
};

} // namespace zorvane
