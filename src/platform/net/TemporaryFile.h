#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/URL.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace zorvane {

// A file that exists for as long as this object does: a download lands in one and it is removed once the
// completion that received it returns, so callers move or copy what they want to keep.
class TemporaryFile {
  public:
    // A new empty file (mode 0600) in `directory`, or the system's temporary directory when it is empty.
    static Result<TemporaryFile> make(const std::filesystem::path& directory = {}, std::string_view prefix = "zorvane");

    // Removes the files that `make` with the same directory and prefix left behind in a process that is gone
    // (killed mid-download): their names carry the maker's process id. Files of living processes stay.
    static void removeAbandoned(const std::filesystem::path& directory, std::string_view prefix);
    // `prefix` followed by this process's id: what `removeAbandoned` recognises.
    static std::string processPrefix(std::string_view prefix);

    ~TemporaryFile();
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    URL url() const { return URL::fileURL(path_.string()); }

  private:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
    void remove();

    std::filesystem::path path_;
};

} // namespace zorvane
