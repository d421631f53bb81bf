#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace zorvane::testing {

// While one lives, a folder and the files in it can be read but not written: nothing is made, renamed or
// removed there, and no file's time is set, even by root, which writes through a folder's mode bits (the
// tests run as root). They carry the immutable attribute, which refuses root as a read-only mount does.
// Where the file system or the process cannot set it, the mode bits are taken away instead, which holds for
// a user who is not root; `made()` is false when neither could be done.
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(const std::filesystem::path& folder) {
        std::vector<std::filesystem::path> paths;
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file(error)) paths.push_back(it->path());
        paths.push_back(folder); // last: its files are still reachable while they are marked
        mark(paths);
    }
    // `path` alone: a folder whose files can still be written (nothing is made, renamed or removed in it), or
    // one file (neither written, renamed nor removed).
    struct Alone {};
    ReadOnlyFolder(const std::filesystem::path& path, Alone) { mark({path}); }
    ~ReadOnlyFolder() {
        for (auto it = immutable_.rbegin(); it != immutable_.rend(); ++it) setImmutable(*it, false);
        std::error_code ignored;
        for (const auto& path : unwritable_)
            std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool made() const { return made_; }
    // Left read-only when this goes (a program that ends with its disk refusing; whoever runs next gives it
    // back).
    void keep() {
        immutable_.clear();
        unwritable_.clear();
    }

  private:
    void mark(const std::vector<std::filesystem::path>& paths) {
        std::error_code error;
        for (const auto& path : paths) {
            if (setImmutable(path, true)) {
                immutable_.push_back(path);
            } else if (::geteuid() != 0) {
                std::filesystem::permissions(path,
                                             std::filesystem::perms::owner_write |
                                                 std::filesystem::perms::group_write |
                                                 std::filesystem::perms::others_write,
                                             std::filesystem::perm_options::remove, error);
                if (!error) unwritable_.push_back(path);
            } else {
                made_ = false;
            }
        }
    }

    static bool setImmutable(const std::filesystem::path& path, bool on) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::vector<std::filesystem::path> immutable_;
    std::vector<std::filesystem::path> unwritable_;
    bool made_ = true;
};

} // namespace zorvane::testing
