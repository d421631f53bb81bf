#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zorvane::testing {

// While one lives, every SQLite file opened afterwards (the store's connections, which use the default file
// system) under `onlyUnder` (any, when empty) goes through a file system that counts the writes to its files
// and fails the ones it is told to,
// with a full disk (SQLITE_FULL) or an I/O error (SQLITE_IOERR_WRITE), as the disk itself would. With
// `Counted::writesSyncsAndTruncations` its syncs and truncations are counted among the writes too, and one
// that fails does so with SQLITE_IOERR_FSYNC or SQLITE_IOERR_TRUNCATE whatever the kind, as a disk reports
// a failed flush or resize. Syncs never reach the disk: what is tested is SQLite's answer to a failure, not
// durability, and a sweep over every write stays fast. Made and destroyed on one thread; a store still writing
// on a thread of its own (a retry an earlier test left running) may open and write files meanwhile.
class WriteFaults {
  public:
    enum class Kind { full, ioError };
    enum class Counted { writes, writesSyncsAndTruncations };

    explicit WriteFaults(std::string onlyUnder = {}, Counted counted = Counted::writes);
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
