/*
 * Owns a uniquely named file on disk and deletes it when the owner is destroyed or assigned over.
 * Moving hands ownership on by emptying the source's path. Files are created with mkstemp. A sweep
 * can delete files whose names carry the id of a process that no longer exists.
 */
#include "platform/net/TemporaryFile.h"

#include <cstdlib>
#include <utility>
#include <string>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace zorvane {

Result<TemporaryFile> TemporaryFile::make(const std::filesystem::path& directory, std::string_view prefix) {
    std::error_code error;
    const auto folder = directory.empty() ? std::filesystem::temp_directory_path(error) : directory;
    if (error) return Result<TemporaryFile>::failure(ErrorKind::io, "No temporary directory.");
    // mkstemp replaces the trailing XXXXXX in place, so `pattern` ends up holding the real file
    // name.
    std::string pattern = (folder / (std::string(prefix) + "-XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data()); // creates the file with mode 0600
    if (fd < 0) return Result<TemporaryFile>::failure(ErrorKind::io, "Could not create a temporary file.");
    ::close(fd);
    // The descriptor is already closed; the object holds only the path.
    return TemporaryFile(std::filesystem::path(pattern));
}

std::string TemporaryFile::processPrefix(std::string_view prefix) {
    return std::string(prefix) + "-" + std::to_string(::getpid());
}

void TemporaryFile::removeAbandoned(const std::filesystem::path& directory, std::string_view prefix) {
    std::error_code error;
    const auto folder = directory.empty() ? std::filesystem::temp_directory_path(error) : directory;
    if (error) return;
    const std::string start = std::string(prefix) + "-";
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(start)) continue;
        // Example: prefix "zorvane" and the file "zorvane-4711-a1B2c3" (made with processPrefix)
        // give the digits "4711"; names whose part after the prefix is not all digits are skipped.
        const auto digits = name.substr(start.size(), name.find('-', start.size()) - start.size());
        // Allowing at most ten digits keeps stoll within range.
        if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const long long pid = std::stoll(digits);
        // Ids of zero or below and this process's own id are skipped, so kill never addresses a
        // process group or this process.
        if (pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 only asks whether the process exists; EPERM means it does, under another user.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        if (it->is_regular_file(ignored)) std::filesystem::remove(it->path(), ignored);
    }
}

TemporaryFile::~TemporaryFile() {
    remove();
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    // The current file is deleted before the other's is taken, and self-assignment is skipped so a
    // file is never deleted out from under its owner.
    if (this != &other) {
        remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

void TemporaryFile::remove() {
    // Errors are ignored and the path is cleared, so a second call does nothing.
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    path_.clear();
}

} // namespace zorvane
