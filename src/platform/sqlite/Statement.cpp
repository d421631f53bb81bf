/*
 * Wraps one prepared SQLite statement: `prepare` compiles exactly one statement from a text,
 * `bind` fills its `?` parameters from `Value`s, and `reset` and `finalize` make it reusable or
 * release it. The shared pointer returned by `prepare` finalizes the statement when the last owner
 * drops it. Every bind failure reads its message from the statement's own database handle.
 */
#include "platform/sqlite/Statement.h"

#include <sqlite3.h>

#include <limits>

namespace zorvane {

namespace {

Error sqliteError(sqlite3* db) { return Error{ErrorKind::database, sqlite3_errmsg(db), {}}; }

} // namespace

Result<std::shared_ptr<Statement>> Statement::prepare(sqlite3* db, std::string_view sql, bool persistent) {
    // SQLite takes the byte length as an int, so longer texts are refused before the cast.
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return Error{ErrorKind::database, "statement text too long", {}};
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // A persistent statement is one SQLite expects to keep for a long time, as cached statements
    // are.
    const unsigned flags = persistent ? SQLITE_PREPARE_PERSISTENT : 0;
    int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &raw, &tail);
    if (rc != SQLITE_OK) {
        // The handle may be null here, which `sqlite3_finalize` accepts.
        sqlite3_finalize(raw);
        return sqliteError(db);
    }
    // A text holding only whitespace or comments compiles to no statement, without an error.
    if (!raw) return Error{ErrorKind::database, "no statement in the text", {}};
    auto statement = std::make_shared<Statement>(raw);

    const char* end = sql.data() + sql.size();
    // Whatever follows the first statement is compiled too: "SELECT 1;  " leaves only whitespace
    // and passes, while "SELECT 1; SELECT 2" yields a second statement and is refused.
    if (tail && tail < end) {
        sqlite3_stmt* next = nullptr;
        rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &next, nullptr);
        sqlite3_finalize(next);
        // On refusal, `statement` is dropped, and its destructor finalizes the first statement.
        if (rc != SQLITE_OK || next)
            return Error{ErrorKind::database, "only one statement may be run with values", {}};
    }
    return statement;
}

Statement::~Statement() { finalize(); }

Result<void> Statement::bind(const std::vector<Value>& values, bool valuesOutliveSteps) {
    if (!handle_) return Result<void>::failure(ErrorKind::database, "the statement is finalized");
    const int expected = sqlite3_bind_parameter_count(handle_);
    // Every parameter needs a value: a text with two `?` and three values fails with "takes 2
    // values, 3 given".
    if (static_cast<std::size_t>(expected) != values.size())
        return Result<void>::failure(ErrorKind::database, "the statement takes " + std::to_string(expected) +
                                                              " values, " + std::to_string(values.size()) +
                                                              " given");
    // SQLite numbers parameters from 1.
    int index = 1;
    for (const Value& value : values) {
        const int rc = std::visit(
            [&](const auto& v) -> int {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    return sqlite3_bind_null(handle_, index);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    return sqlite3_bind_int64(handle_, index, v);
                } else if constexpr (std::is_same_v<T, double>) {
                    return sqlite3_bind_double(handle_, index, v);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    // Transient makes SQLite copy the bytes, so the string may go away before
                    // stepping.
                    return sqlite3_bind_text64(handle_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
                } else if constexpr (std::is_same_v<T, SharedText>) {
                    // Static skips the copy and is chosen only when the caller steps the statement
                    // while the values still exist.
                    return sqlite3_bind_text64(handle_, index, v.data(), v.size(),
                                               valuesOutliveSteps ? SQLITE_STATIC : SQLITE_TRANSIENT, SQLITE_UTF8);
                } else if constexpr (std::is_same_v<T, Blob>) {
                    // A null pointer would bind NULL; an empty blob must stay an empty blob.
                    if (v.empty()) return sqlite3_bind_zeroblob(handle_, index, 0);
                    return sqlite3_bind_blob64(handle_, index, v.data(), v.size(), SQLITE_TRANSIENT);
                } else if constexpr (std::is_same_v<T, bool>) {
                    // Booleans are stored as the integers 0 and 1.
                    return sqlite3_bind_int(handle_, index, v ? 1 : 0);
                } else {
                    // The remaining alternative is stored as seconds in a double, which
                    // `ResultSet::date` reads back.
                    return sqlite3_bind_double(handle_, index, v.timeIntervalSinceReferenceDate());
                }
            },
            value.storage());
        if (rc != SQLITE_OK) return sqliteError(sqlite3_db_handle(handle_));
        ++index;
    }
    return {};
}

void Statement::reset() {
    if (!handle_) return;
    sqlite3_reset(handle_);
    // `sqlite3_reset` keeps bindings, so they are cleared too, and a reused statement starts with
    // every parameter NULL.
    sqlite3_clear_bindings(handle_);
}

void Statement::finalize() {
    if (!handle_) return;
    sqlite3_finalize(handle_);
    // Nulling the handle makes a second call, and the destructor after an explicit call, do
    // nothing.
    handle_ = nullptr;
}

} // namespace zorvane
