#pragma once

#include "platform/foundation/Result.h"
#include "platform/sqlite/Value.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zorvane {

// One prepared statement of a connection. The connection may finalize it early (when it closes), so
// everyone holding one checks `isFinalized()` before touching the handle.
class Statement {
  public:
    // Prepares exactly one statement; text after it (other than comments and blanks) is refused, so
    // that nothing after a `;` is silently dropped.
    static Result<std::shared_ptr<Statement>> prepare(sqlite3* db, std::string_view sql, bool persistent);

    explicit Statement(sqlite3_stmt* handle) : handle_(handle) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* handle() const { return handle_; }
    bool isFinalized() const { return handle_ == nullptr; }

    // Binds one value per placeholder; a different count is an error rather than a silent NULL.
    // With `valuesOutliveSteps`, shared text is bound in place instead of copied: the caller keeps `values`
    // until the statement has run.
    Result<void> bind(const std::vector<Value>& values, bool valuesOutliveSteps = false);
    // Makes the statement ready for its next use and releases what it holds (locks, bound texts).
    void reset();
    void finalize();

    // True while a query or an update is using it, so the cache hands out a fresh one meanwhile.
    bool inUse = false;

  private:
    sqlite3_stmt* handle_ = nullptr;
};

} // namespace zorvane
