#include "BlobSource.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <string>

namespace zorvane::chatserver {

namespace {

Result<std::unique_ptr<BlobSource>> failed(sqlite3* db, const std::string& what) {
    return Result<std::unique_ptr<BlobSource>>::failure(ErrorKind::database,
                                                        what + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}

} // namespace

Result<std::unique_ptr<BlobSource>> BlobSource::open(const std::filesystem::path& file, const char* rowQuery,
                                                     std::string_view key, const char* table, const char* column) {
    std::unique_ptr<BlobSource> source(new BlobSource);
    if (sqlite3_open_v2(file.c_str(), &source->db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        return failed(source->db_, "cannot open " + file.string());
    }
    // A reader waits only while another connection recovers the log, which is short.
    sqlite3_busy_timeout(source->db_, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(source->db_, rowQuery, -1, &statement, nullptr) != SQLITE_OK) {
        return failed(source->db_, "cannot look up a stored file");
    }
    sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    const int stepped = sqlite3_step(statement);
    const sqlite3_int64 rowid = stepped == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_finalize(statement);
    if (stepped != SQLITE_ROW) {
        if (stepped == SQLITE_DONE) {
            return Result<std::unique_ptr<BlobSource>>::failure(ErrorKind::database, "no such stored file");
        }
        return failed(source->db_, "cannot look up a stored file");
    }
    if (sqlite3_blob_open(source->db_, "main", table, column, rowid, 0, &source->blob_) != SQLITE_OK) {
        return failed(source->db_, "cannot read a stored file");
    }
    source->size_ = static_cast<std::size_t>(sqlite3_blob_bytes(source->blob_));
    return source;
}

BlobSource::~BlobSource() {
    if (blob_) sqlite3_blob_close(blob_);
    if (db_) sqlite3_close(db_);
}

Result<std::size_t> BlobSource::read(std::size_t offset, std::span<std::uint8_t> into) {
    if (offset >= size_) return std::size_t{0};
    const auto n = std::min({into.size(), size_ - offset, std::size_t{INT_MAX}});
    if (sqlite3_blob_read(blob_, into.data(), static_cast<int>(n), static_cast<int>(offset)) != SQLITE_OK) {
        return Result<std::size_t>::failure(ErrorKind::database, std::string("cannot read a stored file: ") +
                                                                     sqlite3_errmsg(db_));
    }
    return n;
}

} // namespace zorvane::chatserver
