/*
 * Reads a file kept as a blob in an SQLite state file through a read-only connection that belongs
 * to the object. open prepares the caller's row query, binds the key once, and inside one read
 * transaction finds the row and takes its rowid, identity value and byte length. read then, for
 * each piece, opens a fresh transaction, runs the row query again to confirm the same rowid and
 * identity, checks that the length is unchanged and copies bytes with incremental blob I/O.
 * readText is a one-shot query through a connection opened the same way, and the destructor
 * finalizes the statement and closes the connection.
 */
#include "BlobSource.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <string>

namespace zorvane::chatserver {

namespace {

// Builds a database failure whose text ends with SQLite's latest message for `db`, or with "no
// connection" when there is no handle to ask.
template <class T> Result<T> failed(sqlite3* db, const std::string& what) {
    return Result<T>::failure(ErrorKind::database, what + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}

// A connection that reads the committed state of `file`, as every download's does.
Result<sqlite3*> openReader(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    // SQLite can return a handle even when opening fails, so the failure text is taken from it
    // before it is closed.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        auto failure = failed<sqlite3*>(db, "cannot open " + file.string());
        sqlite3_close(db);
        return failure;
    }
    // A reader waits only while another connection recovers the log, which is short.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// Ends the read transaction of one piece, whatever way the piece ends.
class ReadTransaction {
  public:
    // `begun_` records whether BEGIN succeeded, so the destructor commits only a transaction that
    // exists.
    explicit ReadTransaction(sqlite3* db) : db_(db) { begun_ = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK; }
    ~ReadTransaction() {
        // COMMIT on a transaction that only read just ends it and releases its snapshot; its
        // result is not checked.
        if (begun_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    bool begun() const { return begun_; }

  private:
    sqlite3* db_;
    bool begun_ = false;
};

} // namespace

Result<std::unique_ptr<BlobSource>> BlobSource::open(const std::filesystem::path& file, const char* rowQuery,
                                                     std::string_view key, const char* table, const char* column) {
    using Opened = std::unique_ptr<BlobSource>;
    auto db = openReader(file);
    if (!db) return db.error();
    // The constructor is private, so `make_unique` cannot reach it. Because `db_` is set at once,
    // every early return below closes the connection through the destructor.
    Opened source(new BlobSource);
    source->db_ = *db;
    source->table_ = table;
    source->column_ = column;
    if (sqlite3_prepare_v2(source->db_, rowQuery, -1, &source->rowQuery_, nullptr) != SQLITE_OK) {
        return failed<Opened>(source->db_, "cannot look up a stored file");
    }
    // SQLITE_TRANSIENT makes SQLite copy the key, so `key` need not outlive this call. A reset
    // keeps bindings, so every later findRow looks up the same key.
    sqlite3_bind_text(source->rowQuery_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    // The row and the length are read together, from one snapshot.
    ReadTransaction transaction(source->db_);
    if (!transaction.begun()) return failed<Opened>(source->db_, "cannot read a stored file");
    auto row = source->findRow();
    if (!row) return row.error();
    // A query that answers no row is a database failure, not an empty file.
    if (!*row) return Result<Opened>::failure(ErrorKind::database, "no such stored file");
    source->row_ = **row;
    sqlite3_blob* blob = nullptr;
    // The blob is opened read-only (flag 0) only to learn its length. The transaction ends when
    // open returns, before any piece is read.
    if (sqlite3_blob_open(source->db_, "main", table, column, source->row_.rowid, 0, &blob) != SQLITE_OK) {
        return failed<Opened>(source->db_, "cannot read a stored file");
    }
    // This length is fixed for the source's life: each later read checks the blob against it.
    source->size_ = static_cast<std::size_t>(sqlite3_blob_bytes(blob));
    sqlite3_blob_close(blob);
    return source;
}

Result<std::string> BlobSource::readText(const std::filesystem::path& file, const char* query) {
    auto db = openReader(file);
    if (!db) return db.error();
    sqlite3_stmt* statement = nullptr;
    // Starts as the failure of prepare, and is replaced on every path where prepare succeeded.
    Result<std::string> text = failed<std::string>(*db, "cannot read " + file.string());
    if (sqlite3_prepare_v2(*db, query, -1, &statement, nullptr) == SQLITE_OK) {
        const int stepped = sqlite3_step(statement);
        if (stepped == SQLITE_ROW) {
            const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            // A NULL value reads as an empty string.
            text = std::string(value ? value : "");
        } else if (stepped == SQLITE_DONE) {
            text = Result<std::string>::failure(ErrorKind::database, "cannot read " + file.string() + ": no row");
        } else {
            text = failed<std::string>(*db, "cannot read " + file.string());
        }
    }
    // Runs on every path. If prepare failed, `statement` is still null, and finalizing null does
    // nothing.
    sqlite3_finalize(statement);
    sqlite3_close(*db);
    return text;
}

BlobSource::~BlobSource() {
    if (rowQuery_) sqlite3_finalize(rowQuery_);
    if (db_) sqlite3_close(db_);
}

Result<std::optional<BlobSource::Row>> BlobSource::findRow() {
    using Found = std::optional<Row>;
    // Both columns are read before the reset. The reset lets the statement run again for the next
    // piece.
    const int stepped = sqlite3_step(rowQuery_);
    Found row;
    if (stepped == SQLITE_ROW) row = Row{.rowid = sqlite3_column_int64(rowQuery_, 0), .identity = sqlite3_column_int64(rowQuery_, 1)};
    sqlite3_reset(rowQuery_);
    // Only a step error fails. SQLITE_DONE gives an empty optional, which callers read as a row
    // that is gone.
    if (stepped != SQLITE_ROW && stepped != SQLITE_DONE) return failed<Found>(db_, "cannot look up a stored file");
    return row;
}

Result<std::size_t> BlobSource::read(std::size_t offset, std::span<std::uint8_t> into) {
    // An offset at or past the end reads nothing and opens no transaction. For example, size 10
    // and offset 10 return 0.
    if (offset >= size_) return std::size_t{0};
    // The count is capped at INT_MAX because blob reads take an int. For example, size 100, offset
    // 90 and a 64-byte buffer give n = 10.
    const auto n = std::min({into.size(), size_ - offset, std::size_t{INT_MAX}});
    ReadTransaction transaction(db_);
    if (!transaction.begun()) return failed<std::size_t>(db_, "cannot read a stored file");
    const auto row = findRow();
    if (!row) return row.error();
    // A missing row, or a rowid or identity that differs from the one found at open, means the
    // file is no longer the one being sent.
    if (!*row || (*row)->rowid != row_.rowid || (*row)->identity != row_.identity) {
        return Result<std::size_t>::failure(ErrorKind::database, "the stored file is no longer kept");
    }
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(db_, "main", table_.c_str(), column_.c_str(), row_.rowid, 0, &blob) != SQLITE_OK) {
        return failed<std::size_t>(db_, "cannot read a stored file");
    }
    auto result = Result<std::size_t>(n);
    // The same rowid and identity with another length is refused too, rather than reading bytes
    // from a changed blob.
    if (static_cast<std::size_t>(sqlite3_blob_bytes(blob)) != size_) {
        result = Result<std::size_t>::failure(ErrorKind::database, "the stored file is no longer kept");
    } else if (sqlite3_blob_read(blob, into.data(), static_cast<int>(n), static_cast<int>(offset)) != SQLITE_OK) {
        result = failed<std::size_t>(db_, "cannot read a stored file");
    }
    // The blob handle is closed whatever the outcome. The transaction ends when the function
    // returns.
    sqlite3_blob_close(blob);
    return result;
}

} // namespace zorvane::chatserver
