#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zorvane::testing {

// While one lives, every SQLite file opened afterwards (the store's connections, which use the default file
// system) under `onlyUnder` (any, when empty) goes through a file system that counts the writes to its files
// and fails the ones it is told to,
// with a full disk (SQLITE_FULL) or an I/O error (SQLITE_IOERR_WRITE), as the disk itself would. Syncs are
// skipped: what is tested is SQLite's answer to a failed write, not durability, and a sweep over every
// write stays fast. Made and destroyed on one thread, with no other thread opening files meanwhile.
class WriteFaults {
  public:
    enum class Kind { full, ioError };

    explicit WriteFaults(std::string onlyUnder = {});
    ~WriteFaults();
    WriteFaults(const WriteFaults&) = delete;
    WriteFaults& operator=(const WriteFaults&) = delete;

    // The write numbered `n` from now (1 is the next) fails, once; the writes after it succeed.
    void failWrite(std::uint64_t n, Kind kind);
    // Every write fails until `heal`: a disk that stays full.
    void failEveryWrite(Kind kind);
    void heal();

    // Writes attempted since this object was made, the failed ones included.
    std::uint64_t writes() const;
    // Whether a write has failed since the last call.
    bool takeFailed();
};

} // namespace zorvane::testing
