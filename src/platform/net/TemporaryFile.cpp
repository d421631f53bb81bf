#include "platform/net/TemporaryFile.h"

#include <cstdlib>
#include <utility>
#include <string>
#include <unistd.h>

namespace zorvane {

Result<TemporaryFile> TemporaryFile::make(const std::filesystem::path& directory, std::string_view prefix) {
    std::error_code error;
    const auto folder = directory.empty() ? std::filesystem::temp_directory_path(error) : directory;
    if (error) return Result<TemporaryFile>::failure(ErrorKind::io, "No temporary directory.");
    std::string pattern = (folder / (std::string(prefix) + "-XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data()); // creates the file with mode 0600
    if (fd < 0) return Result<TemporaryFile>::failure(ErrorKind::io, "Could not create a temporary file.");
    ::close(fd);
    return TemporaryFile(std::filesystem::path(pattern));
}

TemporaryFile::~TemporaryFile() {
    remove();
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

void TemporaryFile::remove() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    path_.clear();
}

} // namespace zorvane
