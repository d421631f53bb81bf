/*
 * Opens and runs one SQLite connection, keeping all per-connection state in the shared
 * `Connection` so that result sets handed out by `executeQuery` keep working against it. Every
 * statement comes from `Connection::statement`, and every path that gives up on it hands it back
 * through `Connection::release`. Each public call records its outcome with `fail`,
 * `failFromSqlite` or `succeed`, so `lastErrorMessage()` always describes the latest call.
 * Transactions are tracked both by SQLite's autocommit flag and by the connection's own
 * begun/ended-early state, which `begin`, `commit`, `rollback` and `refuseEndedWrite` keep
 * consistent.
 */
#include "platform/sqlite/Database.h"

#include "platform/sqlite/Connection.h"
#include "platform/sqlite/Statement.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane {

namespace {

// Paths equal to this, like the empty path (a private temporary database in SQLite), get no file
// created in advance.
constexpr std::string_view memoryPath = ":memory:";

// Creates the file with mode 0600 when it is missing. SQLite gives its journal and WAL files the mode
// of the database file, so they are owner-only too.
Result<void> createOwnerOnlyFile(const std::string& path) {
    // O_EXCL makes an existing file fail with EEXIST, so a file that is already there keeps its
    // own mode and is opened as it is.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == EEXIST) return {};
        return Result<void>::failure(ErrorKind::database,
                                     "cannot create the database file: " + std::string(std::strerror(errno)));
    }
    // The umask may have removed bits from the mode given above.
    const bool modeSet = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    // errno is saved before `close`, which may overwrite it.
    const int savedErrno = errno;
    ::close(fd);
    if (!modeSet)
        return Result<void>::failure(ErrorKind::database,
                                     "cannot set the database file's mode: " + std::string(std::strerror(savedErrno)));
    return {};
}

} // namespace

Database::Database(std::string path) : path_(std::move(path)), connection_(std::make_shared<Connection>()) {}

Database::~Database() { close(); }

// The key is ignored; only the timing of the call is checked.
bool Database::setKey(std::string_view) {
    if (isOpen()) {
        connection_->fail(Error{ErrorKind::database, "the key must be set before the database is opened", {}},
                          SQLITE_MISUSE);
        return false;
    }
    connection_->succeed();
    return true;
}

bool Database::open() {
    if (isOpen()) return true;
    // Memory and temporary databases have no file of their own to create.
    if (path_ != memoryPath && !path_.empty()) {
        if (auto created = createOwnerOnlyFile(path_); !created) {
            connection_->fail(created.error(), SQLITE_CANTOPEN);
            return false;
        }
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // A handle may come back even on failure; its message is more specific than the generic
        // text for the code. `sqlite3_close_v2` accepts the null handle too.
        const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        connection_->fail(Error{ErrorKind::database, message, {}}, rc);
        sqlite3_close_v2(db);
        return false;
    }
    // Extended codes make `lastErrorCode()` report, for example, an I/O error's subtype rather
    // than just SQLITE_IOERR.
    sqlite3_extended_result_codes(db, 1);
    // The stored timeout is applied on every open, so a value set while closed takes effect here.
    sqlite3_busy_timeout(db, static_cast<int>(busyTimeout_.count()));
    connection_->attach(db);
    // The handle must be attached first, because `goodConnection` runs its query through the
    // connection.
    if (!goodConnection()) {
        // Keep the reason across the close.
        const std::string message = connection_->lastErrorMessage();
        const int code = connection_->lastErrorCode();
        connection_->close();
        connection_->fail(Error{ErrorKind::database, message, {}}, code);
        return false;
    }
    connection_->succeed();
    return true;
}

void Database::close() {
    if (connection_) connection_->close();
}

bool Database::isOpen() const { return connection_->isOpen(); }

bool Database::goodConnection() {
    // Stepping every row makes a file that is not a database, or is damaged, fail now rather than
    // on the first real query.
    auto rows = executeQuery("SELECT name FROM sqlite_master WHERE type = 'table'");
    if (!rows) return false;
    while (rows->next()) {
    }
    return !rows->error().has_value();
}

// `sqlite3_db_readonly` gives 1 for read-only, 0 for writable and -1 for an unknown schema name,
// so only 1 counts.
bool Database::isReadOnly() const { return isOpen() && sqlite3_db_readonly(connection_->handle(), "main") == 1; }

std::string Database::lastErrorMessage() const { return connection_->lastErrorMessage(); }

int Database::lastErrorCode() const { return connection_->lastErrorCode(); }

namespace {

// The refusal of a write in a transaction that has ended early.
Error endedEarly(const Error& cause) {
    return Error{ErrorKind::database, "the transaction has ended after a failure: " + cause.message, {}};
}

} // namespace

bool Database::executeStatements(std::string_view sql) {
    if (!isOpen()) {
        connection_->fail(Error{ErrorKind::database, "the database is not open", {}}, SQLITE_MISUSE);
        return false;
    }
    // Several statements, some of which may write.
    if (const auto& ended = connection_->transactionEnd()) {
        connection_->fail(endedEarly(*ended), SQLITE_ABORT);
        return false;
    }
    // sqlite3_exec needs a terminated text.
    const std::string text(sql);
    // Unlike `executeUpdate`, this goes around the statement cache and takes no values.
    if (sqlite3_exec(connection_->handle(), text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        connection_->failFromSqlite();
        return false;
    }
    connection_->succeed();
    return true;
}

Result<void> Database::executeUpdate(std::string_view sql, const std::vector<Value>& values) {
    auto prepared = connection_->statement(sql);
    if (!prepared) return prepared.error();
    Statement& statement = **prepared;
    // A refusal has already released the statement.
    if (auto refused = refuseEndedWrite(statement); !refused) return refused;
    // The statement runs to its end here, while `values` are still there.
    if (auto bound = statement.bind(values, true); !bound) {
        connection_->release(statement);
        return connection_->fail(bound.error());
    }
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) rc = sqlite3_step(statement.handle());
    if (rc != SQLITE_DONE) {
        // The error is taken from the connection before the statement is released.
        Error error = connection_->failFromSqlite();
        connection_->release(statement);
        return error;
    }
    connection_->release(statement);
    connection_->succeed();
    return {};
}

Result<ResultSet> Database::executeQuery(std::string_view sql, const std::vector<Value>& values) {
    auto prepared = connection_->statement(sql);
    if (!prepared) return prepared.error();
    std::shared_ptr<Statement> statement = std::move(prepared).value();
    if (auto refused = refuseEndedWrite(*statement); !refused) return refused.error();
    // Binding copies the values, because the rows are stepped later, after `values` may be gone.
    if (auto bound = statement->bind(values); !bound) {
        connection_->release(*statement);
        return connection_->fail(bound.error());
    }
    connection_->succeed();
    // The result set shares the connection and keeps the statement until it is read to the end or
    // closed.
    return ResultSet(connection_, std::move(statement));
}

Result<void> Database::refuseEndedWrite(Statement& statement) {
    const auto& ended = connection_->transactionEnd();
    // Reads pass even after an early end; only statements that SQLite reports as writing are
    // refused.
    if (!ended || sqlite3_stmt_readonly(statement.handle()) != 0) return {};
    connection_->release(statement);
    return connection_->fail(endedEarly(*ended), SQLITE_ABORT);
}

Result<void> Database::begin(std::string_view sql) {
    // Only one tracked transaction at a time; nesting is refused with SQLITE_MISUSE.
    if (connection_->hasBegunTransaction())
        return connection_->fail(Error{ErrorKind::database, "a transaction is open already", {}}, SQLITE_MISUSE);
    auto begun = executeUpdate(sql);
    if (begun) {
        connection_->transactionBegun();
    } else if (connection_->failuresEndTransactions() && isOpen()) {
        // Its statements must not run one by one in autocommit: the owner's rollback ends it.
        connection_->transactionBegun();
        connection_->endTransactionEarly(begun.error());
    }
    return begun;
}

Result<void> Database::beginTransaction() { return begin("BEGIN IMMEDIATE TRANSACTION"); }

Result<void> Database::beginDeferredTransaction() { return begin("BEGIN DEFERRED TRANSACTION"); }

Result<void> Database::commit() {
    // Without a tracked transaction the COMMIT goes straight to SQLite, which fails it when no
    // transaction is open.
    if (!connection_->hasBegunTransaction()) return executeUpdate("COMMIT TRANSACTION");
    if (const auto& ended = connection_->transactionEnd()) return connection_->fail(endedEarly(*ended), SQLITE_ABORT);
    auto committed = executeUpdate("COMMIT TRANSACTION");
    // A commit that failed may leave the transaction open, for a retry or a rollback, unless it ended it.
    if (committed) connection_->transactionEnded();
    return committed;
}

Result<void> Database::rollback() {
    // ROLLBACK is sent when no transaction is tracked, or when SQLite still holds one open.
    if (!connection_->hasBegunTransaction() || (isOpen() && sqlite3_get_autocommit(connection_->handle()) == 0)) {
        auto rolledBack = executeUpdate("ROLLBACK TRANSACTION");
        // The tracked transaction ends only once SQLite is back in autocommit (or closed); a
        // failed rollback that leaves it open keeps it tracked for a retry.
        if (!isOpen() || sqlite3_get_autocommit(connection_->handle()) != 0) connection_->transactionEnded();
        return rolledBack;
    }
    // SQLite has rolled it back already; this ends it here too.
    connection_->transactionEnded();
    connection_->succeed();
    return {};
}

bool Database::isInTransaction() const {
    // This also covers a transaction begun with raw SQL, which only SQLite's autocommit flag
    // shows.
    return isOpen() && (connection_->hasBegunTransaction() || sqlite3_get_autocommit(connection_->handle()) == 0);
}

std::optional<Error> Database::transactionFailure() const { return connection_->transactionEnd(); }

void Database::setFailuresEndTransactions(bool end) { connection_->setFailuresEndTransactions(end); }

std::int64_t Database::lastInsertRowId() const {
    // A closed database reports 0 here, as does `changes`.
    return isOpen() ? sqlite3_last_insert_rowid(connection_->handle()) : 0;
}

std::int64_t Database::changes() const { return isOpen() ? sqlite3_changes64(connection_->handle()) : 0; }

void Database::setBusyTimeout(std::chrono::milliseconds timeout) {
    busyTimeout_ = timeout;
    // While closed, only the stored value changes.
    if (isOpen()) sqlite3_busy_timeout(connection_->handle(), static_cast<int>(timeout.count()));
}

void Database::setShouldCacheStatements(bool cache) { connection_->setCacheStatements(cache); }

std::size_t Database::cachedStatementCount() const { return connection_->cachedStatementCount(); }

std::size_t Database::statementsPrepared() const { return connection_->statementsPrepared(); }

} // namespace zorvane
