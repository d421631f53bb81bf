#include "platform/foundation/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zorvane {

namespace {

Result<void> ioFailure(const std::string& what, const std::filesystem::path& path, int error) {
    return Result<void>::failure(ErrorKind::io, what + " " + path.string() + ": " + std::strerror(error));
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

Result<void> AtomicFile::write(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    std::filesystem::path directory = path.parent_path();
    if (directory.empty()) directory = ".";
    // Named after the target so a leftover after a crash is recognisable, but short enough that a target
    // name of the longest allowed length still leaves room for the suffix.
    const std::string name = path.filename().string().substr(0, 64);
    std::string temporary = (directory / ("." + name + ".XXXXXX")).string();
    // mkstemp creates the file 0600, so the contents are never readable by others, even briefly.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return ioFailure("cannot create a temporary file for", path, errno);

    int error = 0;
    if (!writeAll(fd, bytes)) error = errno;
    if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return ioFailure("cannot write", path, error);
    }
    return Result<void>::success();
}

} // namespace zorvane
