/*
 * Reads the rows of one prepared statement forward, and converts each cell to a typed, optional
 * value. `next` steps the statement and records a failure through the shared connection. `close`
 * hands the statement back to the connection, and it runs at the end of the rows, on an error, on
 * destruction and before a move-assignment. Every getter goes through `cell`, which rejects a
 * missing row, a finalized statement, an out-of-range column and NULL alike. The getters by name
 * look up the column index first and then share the same path.
 */
#include "platform/sqlite/ResultSet.h"

#include "platform/sqlite/Connection.h"
#include "platform/sqlite/Statement.h"

#include <sqlite3.h>

#include <limits>

namespace zorvane {

namespace {

// Only ASCII letters fold, so "Name" matches "NAME", but non-ASCII bytes must be identical.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

} // namespace

// The raw statement and column of a readable, non-NULL cell, read only within a single getter
// call.
struct ResultSet::Cell {
    sqlite3_stmt* statement;
    int column;
};

ResultSet::ResultSet(std::shared_ptr<Connection> connection, std::shared_ptr<Statement> statement)
    : connection_(std::move(connection)), statement_(std::move(statement)) {
    // Names are copied now so that they stay readable after the statement goes back to the cache.
    const int count = sqlite3_column_count(statement_->handle());
    // A NULL name (SQLite's out-of-memory case) becomes an empty string, so indexes stay aligned
    // with columns.
    columnNames_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(statement_->handle(), i);
        columnNames_.emplace_back(name ? name : "");
    }
}

ResultSet::~ResultSet() { close(); }

ResultSet::ResultSet(ResultSet&& other) noexcept
    : connection_(std::move(other.connection_)), statement_(std::move(other.statement_)),
      columnNames_(std::move(other.columnNames_)), error_(std::move(other.error_)), onRow_(other.onRow_) {
    // The moved-from shared pointers are empty, so destroying the source releases nothing;
    // clearing its row flag keeps its getters returning none.
    other.onRow_ = false;
}

ResultSet& ResultSet::operator=(ResultSet&& other) noexcept {
    if (this != &other) {
        // The statement held now goes back to the connection before being replaced.
        close();
        connection_ = std::move(other.connection_);
        statement_ = std::move(other.statement_);
        columnNames_ = std::move(other.columnNames_);
        error_ = std::move(other.error_);
        onRow_ = other.onRow_;
        other.onRow_ = false;
    }
    return *this;
}

bool ResultSet::next() {
    // The flag is cleared first, so a failed or final step leaves no row to read.
    onRow_ = false;
    // A finalized statement means the database closed underneath; this ends the rows without an
    // error.
    if (!statement_ || statement_->isFinalized()) {
        close();
        return false;
    }
    const int rc = sqlite3_step(statement_->handle());
    if (rc == SQLITE_ROW) {
        onRow_ = true;
        return true;
    }
    // Only a real failure sets `error_`; reaching DONE leaves it empty.
    if (rc != SQLITE_DONE) error_ = connection_->failFromSqlite();
    close();
    return false;
}

void ResultSet::close() {
    onRow_ = false;
    // After `statement_` is reset, repeated calls are harmless; `error_` survives closing.
    if (statement_ && connection_) connection_->release(*statement_);
    statement_.reset();
}

std::optional<int> ResultSet::columnIndex(std::string_view name) const {
    for (std::size_t i = 0; i < columnNames_.size(); ++i)
        if (sameNameIgnoringCase(columnNames_[i], name)) return static_cast<int>(i);
    return std::nullopt;
}

std::optional<ResultSet::Cell> ResultSet::cell(int column) const {
    if (!onRow_ || !statement_ || statement_->isFinalized()) return std::nullopt;
    if (column < 0 || column >= columnCount()) return std::nullopt;
    // NULL is reported as none here, so no getter needs its own NULL check.
    if (sqlite3_column_type(statement_->handle(), column) == SQLITE_NULL) return std::nullopt;
    return Cell{statement_->handle(), column};
}

std::optional<std::string> ResultSet::string(int column) const {
    auto c = cell(column);
    if (!c) return std::nullopt;
    // The text is fetched before its byte count, as SQLite requires for the length to match the
    // returned encoding.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(c->statement, c->column));
    const int length = sqlite3_column_bytes(c->statement, c->column);
    // A null pointer for a non-NULL cell yields an empty string rather than none.
    if (!text) return std::string();
    return std::string(text, static_cast<std::size_t>(length));
}

std::optional<std::int64_t> ResultSet::int64(int column) const {
    auto c = cell(column);
    if (!c) return std::nullopt;
    return sqlite3_column_int64(c->statement, c->column);
}

std::optional<std::int32_t> ResultSet::int32(int column) const {
    // Out-of-range values give none: for example, 3000000000 is above 2147483647.
    auto value = int64(column);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

std::optional<double> ResultSet::doubleValue(int column) const {
    auto c = cell(column);
    if (!c) return std::nullopt;
    return sqlite3_column_double(c->statement, c->column);
}

std::optional<bool> ResultSet::boolValue(int column) const {
    auto value = int64(column);
    if (!value) return std::nullopt;
    // Any nonzero integer is true, so a stored 2 reads as true.
    return *value != 0;
}

std::optional<Date> ResultSet::date(int column) const {
    // Dates are read as seconds in a double, the form `Statement::bind` writes them in.
    auto seconds = doubleValue(column);
    if (!seconds) return std::nullopt;
    return Date(*seconds);
}

std::optional<Blob> ResultSet::blob(int column) const {
    auto c = cell(column);
    if (!c) return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(c->statement, c->column));
    const int length = sqlite3_column_bytes(c->statement, c->column);
    // SQLite returns a null pointer for a zero-length blob; since NULL was rejected earlier, this
    // is an empty blob.
    if (!bytes) return Blob();
    return Blob(bytes, bytes + length);
}

bool ResultSet::isNull(int column) const { return !cell(column).has_value(); }

// By name: the same, through the column's index.
std::optional<std::string> ResultSet::string(std::string_view column) const {
    auto index = columnIndex(column);
    return index ? string(*index) : std::nullopt;
}
std::optional<std::int32_t> ResultSet::int32(std::string_view column) const {
    auto index = columnIndex(column);
    return index ? int32(*index) : std::nullopt;
}
std::optional<std::int64_t> ResultSet::int64(std::string_view column) const {
    auto index = columnIndex(column);
    return index ? int64(*index) : std::nullopt;
}
std::optional<double> ResultSet::doubleValue(std::string_view column) const {
    auto index = columnIndex(column);
    return index ? doubleValue(*index) : std::nullopt;
}
std::optional<bool> ResultSet::boolValue(std::string_view column) const {
    auto index = columnIndex(column);
    return index ? boolValue(*index) : std::nullopt;
}
std::optional<Date> ResultSet::date(std::string_view column) const {
    auto index = columnIndex(column);
    return index ? date(*index) : std::nullopt;
}
std::optional<Blob> ResultSet::blob(std::string_view column) const {
    auto index = columnIndex(column);
    return index ? blob(*index) : std::nullopt;
}
bool ResultSet::isNull(std::string_view column) const {
    auto index = columnIndex(column);
    // An unknown name counts as NULL.
    return index ? isNull(*index) : true;
}

} // namespace zorvane
