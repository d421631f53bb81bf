#pragma once

#include "FileSource.h"

#include "platform/foundation/Result.h"

#include <filesystem>
#include <memory>
#include <string_view>

struct sqlite3;
struct sqlite3_blob;

namespace zorvane::chatserver {

// A file kept in the state file, read straight from its row. It reads through a connection of its own,
// so that a download takes no lock of the state's and a slow client holds up no one; in the write-ahead
// log mode that connection sees the file as it was committed, whatever is written meanwhile.
class BlobSource : public FileSource {
  public:
    // The bytes of `column` of `table` in the row that `rowQuery` (a statement of the caller's own with
    // one `?`, to which `key` is bound) names by its rowid. Fails when the file cannot be opened or holds
    // no such row.
    static Result<std::unique_ptr<BlobSource>> open(const std::filesystem::path& file, const char* rowQuery,
                                                    std::string_view key, const char* table, const char* column);
    ~BlobSource() override;
    BlobSource(const BlobSource&) = delete;
    BlobSource& operator=(const BlobSource&) = delete;

    std::size_t size() const override { return size_; }
    Result<std::size_t> read(std::size_t offset, std::span<std::uint8_t> into) override;

  private:
    BlobSource() = default;

    sqlite3* db_ = nullptr;
    sqlite3_blob* blob_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace zorvane::chatserver
