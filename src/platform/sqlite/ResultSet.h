#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Result.h"
#include "platform/sqlite/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

class Connection;
class Statement;

// The rows of one query, read forward with `next()`. Columns are found by name (case-insensitive, as
// SQLite compares them) or by index; every getter returns none for NULL, for an unknown column and
// when there is no current row.
//
// Lifetime: a result set may outlive its `Database`. Closing or destroying the database finalizes the
// statement underneath; from then on `next()` returns false and the getters return none. While rows
// remain unread the statement holds a read lock, so read to the end or `close()` early; reaching the end
// hands the statement back to the connection's cache at once.
class ResultSet {
  public:
    ResultSet(std::shared_ptr<Connection> connection, std::shared_ptr<Statement> statement);
    ~ResultSet();
    ResultSet(ResultSet&& other) noexcept;
    ResultSet& operator=(ResultSet&& other) noexcept;
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;

    // Moves to the next row; false at the end, on an error (see `error()`), or once closed.
    bool next();
    void close();
    // The failure that ended the rows early, if any.
    const std::optional<Error>& error() const { return error_; }

    int columnCount() const { return static_cast<int>(columnNames_.size()); }
    const std::vector<std::string>& columnNames() const { return columnNames_; }
    std::optional<int> columnIndex(std::string_view name) const;

    std::optional<std::string> string(int column) const;
    std::optional<std::string> string(std::string_view column) const;
    // None when the stored integer does not fit 32 bits, instead of a truncated number.
    std::optional<std::int32_t> int32(int column) const;
    std::optional<std::int32_t> int32(std::string_view column) const;
    std::optional<std::int64_t> int64(int column) const;
    std::optional<std::int64_t> int64(std::string_view column) const;
    std::optional<double> doubleValue(int column) const;
    std::optional<double> doubleValue(std::string_view column) const;
    std::optional<bool> boolValue(int column) const;
    std::optional<bool> boolValue(std::string_view column) const;
    std::optional<Date> date(int column) const;
    std::optional<Date> date(std::string_view column) const;
    std::optional<Blob> blob(int column) const;
    std::optional<Blob> blob(std::string_view column) const;
    // True for NULL, and for a column that cannot be read (unknown, or no current row).
    bool isNull(int column) const;
    bool isNull(std::string_view column) const;

  private:
    // The live statement when `column` can be read on the current row and is not NULL.
    struct Cell;
    std::optional<Cell> cell(int column) const;

    std::shared_ptr<Connection> connection_;
    std::shared_ptr<Statement> statement_;
    std::vector<std::string> columnNames_;
    std::optional<Error> error_;
    bool onRow_ = false;
};

} // namespace zorvane
