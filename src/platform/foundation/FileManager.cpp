/*
 * Carries out file operations with POSIX calls and std::filesystem, turning each failure into an
 * io Result that names the path and the errno text. The documents root is the only shared state
 * and is read and written under mutex_; the other methods take paths as given. Copies create files
 * 0600 and directories 0700 and refuse to overwrite. moveItem renames without replacing and falls
 * back to copy then remove across file systems. safeComponent maps an outside name to one path
 * component, using a stable hash to keep long names apart.
 */
#include "platform/foundation/FileManager.h"

#include "platform/foundation/AtomicFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zorvane {

namespace fs = std::filesystem;

namespace {

// The stem is cut so that stem, tag and extension together fit in this many bytes.
constexpr std::size_t maxComponentBytes = 255; // NAME_MAX of the file systems the host runs on
// A suffix after the last dot that is longer than this counts as part of the stem and may be cut.
constexpr std::size_t maxKeptExtensionBytes = 16;

Result<void> ioFailure(const std::string& what, const fs::path& path, int error) {
    return Result<void>::failure(ErrorKind::io, what + " " + path.string() + ": " + std::strerror(error));
}

// lstat, not stat, so a dangling symbolic link counts as present and the link itself is what gets
// copied or removed.
bool isPresent(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// write may take fewer bytes than asked, so the loop goes on with the rest. EINTR is retried; any
// other failure returns false with errno left set for the caller.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// O_EXCL refuses a target that appeared after copyItem's check. The copy is 0600 whatever the
// source's mode.
Result<void> copyFile(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return ioFailure("cannot open", from, errno);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return ioFailure("cannot create", to, error);
    }
    std::uint8_t buffer[64 * 1024];
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errno;
        // A read of 0 is end of file. A failed read has already stored errno, and both end the
        // loop.
        if (got <= 0) break;
        if (!writeAll(out, buffer, static_cast<std::size_t>(got))) {
            error = errno;
            break;
        }
    }
    ::close(in);
    // close can report a write error late, so its error counts unless an earlier one is already
    // kept.
    if (::close(out) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(to.c_str());
        return ioFailure("cannot copy to", to, error);
    }
    return Result<void>::success();
}

// Copies symbolic links as links without following them and recurses into directories. The first
// failure stops the copy and leaves in place what was copied so far.
Result<void> copyTree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    const auto status = fs::symlink_status(from, ec);
    if (ec) return ioFailure("cannot read", from, ec.value());
    if (fs::is_symlink(status)) {
        fs::copy_symlink(from, to, ec);
        return ec ? ioFailure("cannot copy to", to, ec.value()) : Result<void>::success();
    }
    if (!fs::is_directory(status)) return copyFile(from, to);
    if (::mkdir(to.c_str(), 0700) != 0) return ioFailure("cannot create", to, errno);
    // A listing error also ends the loop, and the return below reports it.
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        auto copied = copyTree(it->path(), to / it->path().filename());
        if (!copied) return copied;
    }
    return ec ? ioFailure("cannot list", from, ec.value()) : Result<void>::success();
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (asciiLower(text[i]) != asciiLower(prefix[i])) return false;
    return true;
}

// The store's file or one of SQLite's companions beside it ("-wal", "-shm", "-journal").
bool isStoreFileName(std::string_view name) {
    const auto store = FileManager::storeFileName;
    // A dash right after the store's name counts, as for its "-wal" companion. Any other character
    // there does not, so a longer, different name passes.
    return startsWithIgnoringCase(name, store) && (name.size() == store.size() || name[store.size()] == '-');
}

bool isUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest prefix of `text` that fits in `limit` bytes without splitting a UTF-8 sequence.
std::string_view utf8Prefix(std::string_view text, std::size_t limit) {
    // end indexes the first byte left out, and the cut moves back while that byte continues a
    // character. For example, with limit 4 on "ab" followed by a three-byte character, bytes 4 and
    // 3 are continuations and byte 2 starts the character, so the result is "ab".
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && isUtf8Continuation(text[end])) --end;
    // Bytes that are not UTF-8 at all are cut where the limit falls.
    return text.substr(0, end > 0 ? end : limit);
}

// FNV-1a of the whole name, as 16 hex digits: the same on every run.
std::string nameHash(std::string_view name) {
    // The 64-bit FNV-1a offset basis and prime. %016llx pads to exactly 16 digits, so the "~" tag
    // is always 17 bytes.
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
    return out;
}

} // namespace

// A function-local static, built once on the first call, even when several threads call it.
FileManager& FileManager::defaultManager() {
    static FileManager manager;
    return manager;
}

void FileManager::setDocumentsRoot(std::optional<fs::path> root) {
    std::lock_guard lock(mutex_);
    root_ = std::move(root);
}

std::optional<fs::path> FileManager::documentsRoot() const {
    std::lock_guard lock(mutex_);
    return root_;
}

std::vector<URL> FileManager::urls(SearchPathDirectory, SearchPathDomainMask) const {
    const auto root = documentsRoot();
    // A root set to an empty path counts as no root.
    if (!root || root->empty()) return {};
    return {URL::fileURL(root->string(), true)};
}

bool FileManager::fileExists(const fs::path& path) const {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

Result<void> FileManager::createDirectory(const fs::path& path, bool withIntermediateDirectories) const {
    if (withIntermediateDirectories) {
        std::error_code ec;
        fs::create_directories(path, ec);
        if (ec) return ioFailure("cannot create", path, ec.value());
        // If the path does not end up being a directory, the result is EEXIST.
        return fs::is_directory(path, ec) ? Result<void>::success() : ioFailure("cannot create", path, EEXIST);
    }
    if (::mkdir(path.c_str(), 0700) != 0) return ioFailure("cannot create", path, errno);
    return Result<void>::success();
}

Result<void> FileManager::removeItem(const fs::path& path) const {
    // remove_all alone succeeds on a missing path; this check turns that case into a failure.
    if (!isPresent(path)) return ioFailure("cannot remove", path, ENOENT);
    std::error_code ec;
    fs::remove_all(path, ec);
    return ec ? ioFailure("cannot remove", path, ec.value()) : Result<void>::success();
}

Result<void> FileManager::copyItem(const fs::path& from, const fs::path& to) const {
    if (!isPresent(from)) return ioFailure("cannot copy", from, ENOENT);
    // An existing target is refused before anything is written, so a recursive copy never starts
    // into an existing directory.
    if (isPresent(to)) return ioFailure("cannot copy to", to, EEXIST);
    return copyTree(from, to);
}

Result<void> FileManager::moveItem(const fs::path& from, const fs::path& to) const {
    // RENAME_NOREPLACE has the kernel refuse an existing target in the same step as the rename.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Result<void>::success();
    const int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // The file system cannot refuse to replace by itself; check first (a narrow race we accept).
        if (isPresent(to)) return ioFailure("cannot move to", to, EEXIST);
        if (::rename(from.c_str(), to.c_str()) == 0) return Result<void>::success();
        return ioFailure("cannot move", from, errno);
    }
    // EXDEV means the paths are on different file systems, so the item is copied and then the
    // source removed. If the removal fails, the copy stays at the target.
    if (error != EXDEV) return ioFailure("cannot move", from, error);
    auto copied = copyItem(from, to);
    if (!copied) return copied;
    return removeItem(from);
}

Result<FileAttributes> FileManager::attributesOfItem(const fs::path& path) const {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return Result<FileAttributes>::failure(ErrorKind::io,
                                               "cannot read " + path.string() + ": " + std::strerror(errno));
    }
    FileAttributes attributes;
    attributes.isDirectory = S_ISDIR(info.st_mode);
    if (S_ISREG(info.st_mode)) attributes.size = static_cast<std::uint64_t>(info.st_size);
    return attributes;
}

std::optional<Bytes> FileManager::contents(const fs::path& path) const {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // Checked on the open descriptor, so the file inspected is the one read; a directory or device
    // gives none.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    Bytes bytes;
    // The size only reserves space. Reading goes on to end of file, so a file that changes size
    // meanwhile is read as it stands.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[64 * 1024];
    bool failed = false;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed = true;
        if (got <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::close(fd);
    // A read error drops what was read instead of returning part of the file.
    if (failed) return std::nullopt;
    return bytes;
}

Result<void> FileManager::write(const Bytes& bytes, const fs::path& path, bool atomic) const {
    if (atomic) {
        return AtomicFile::write(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // O_TRUNC empties an existing file first, so a failure partway leaves it short. The 0600 mode
    // applies only when the file is created.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return ioFailure("cannot open", path, errno);
    int error = writeAll(fd, bytes.data(), bytes.size()) ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    return error ? ioFailure("cannot write", path, error) : Result<void>::success();
}

// For example, "a/b" becomes "a_b". A 300-byte name ending in ".txt" keeps ".txt" and a 17-byte
// tag, and its stem is cut to at most 234 bytes.
std::string FileManager::safeComponent(std::string_view name) {
    std::string safe(name);
    for (char& c : safe) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) c = '_';
    }
    if (safe.empty() || safe == ".") return "_";
    if (safe == "..") return "__";
    // Checked after the replacements, so a name that becomes the store's name only through them is
    // caught too. The added "_" is counted by the length check below.
    if (isStoreFileName(safe)) safe.insert(safe.begin(), '_');
    if (safe.size() > maxComponentBytes) {
        std::string_view extension;
        const auto dot = safe.rfind('.');
        // dot > 0 keeps a name such as ".profile" as all stem. The + 1 counts the dot itself in
        // the 16-byte allowance.
        if (dot != std::string::npos && dot > 0 && safe.size() - dot <= maxKeptExtensionBytes + 1)
            extension = std::string_view(safe).substr(dot);
        const std::string_view stem = std::string_view(safe).substr(0, safe.size() - extension.size());
        // Names that differ only past the cut stay apart: the whole name's hash goes before the extension.
        const std::string tag = "~" + nameHash(name);
        safe = std::string(utf8Prefix(stem, maxComponentBytes - extension.size() - tag.size())) + tag +
               std::string(extension);
    }
    return safe;
}

} // namespace zorvane
