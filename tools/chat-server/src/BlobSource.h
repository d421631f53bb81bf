#pragma once

#include "FileSource.h"

#include "platform/foundation/Result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace zorvane::chatserver {

// A file kept in the state file, read straight from its row. It reads through a connection of its own,
// so that a download takes no lock of the state's and a slow client holds up no one. Each piece is read
// in a read transaction of its own, ended before the piece is sent: a client that reads slowly never keeps
// a snapshot of the database open between pieces, so checkpoints pass it and the write-ahead log does not
// grow with it. Each piece first finds the row again and checks that it is still the same stored file: a
// file removed meanwhile, or its row id taken by another file, fails the read (the body ends short) rather
// than splicing in another file's bytes.
class BlobSource : public FileSource {
  public:
    // The bytes of `column` of `table` in the row that `rowQuery` (a statement of the caller's own with
    // one `?`, to which `key` is bound) names by its rowid and by a second value that tells that row's file
    // from any other ever kept under the same key or rowid. Fails when the file cannot be opened or holds
    // no such row.
    static Result<std::unique_ptr<BlobSource>> open(const std::filesystem::path& file, const char* rowQuery,
                                                    std::string_view key, const char* table, const char* column);
    // The first column of the first row of `query`, read as text through a connection opened as a
    // download's is; fails when the file cannot be opened or read, or the query answers nothing.
    static Result<std::string> readText(const std::filesystem::path& file, const char* query);
    ~BlobSource() override;
    BlobSource(const BlobSource&) = delete;
    BlobSource& operator=(const BlobSource&) = delete;

    std::size_t size() const override { return size_; }
    Result<std::size_t> read(std::size_t offset, std::span<std::uint8_t> into) override;

  private:
    BlobSource() = default;

    // Where the file's row is now, and which file it holds.
    struct Row {
        std::int64_t rowid = 0;
        std::int64_t identity = 0;
    };
    // Runs the row query; absent when the row is gone, a failure when it cannot be run.
    Result<std::optional<Row>> findRow();

    sqlite3* db_ = nullptr;
    sqlite3_stmt* rowQuery_ = nullptr;
    std::string table_;
    std::string column_;
    Row row_;
    std::size_t size_ = 0;
};

} // namespace zorvane::chatserver
