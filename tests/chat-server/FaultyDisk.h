#pragma once

#include <cstddef>
#include <filesystem>

namespace zorvane::chatserver::test {

// The disk as SQLite sees it, with faults on demand: an SQLite file system, made the default of the
// process, that hands every call to the real one, except writes to files under a watched folder, which it
// counts and, when told to, fails as a full disk does or ends the process (SIGKILL) at a chosen one.
// The watched files are never synced (each sync asked for is counted): a killed process loses nothing the
// kernel holds. One watched folder at a time; a test sets it up before it opens the store and calls heal()
// at its end.
class FaultyDisk {
  public:
    // Counts the writes to files under `folder` from now on, failing none.
    static void watch(const std::filesystem::path& folder);
    // Every write to the watched folder fails from now on, as on a full disk.
    static void failWrites(bool fail);
    // From now on no watched file grows past `bytes` (a write beyond both that and the file's end fails
    // as on a full disk), as on a disk with that little room; 0: no bound.
    static void limitRoom(std::size_t bytes);
    // The write-ahead log's shared memory of the watched files cannot be mapped from now on.
    static void failSharedMemory(bool fail);
    // From now on a watched database file opened while another connection has it open shares nothing with
    // that one: it sees the write-ahead log empty and keeps a shared memory and locks of its own, as on a
    // file system whose connections do not see each other's writes. It reads what is in the file itself.
    static void separateConnections(bool separate);
    // The process ends with SIGKILL just before the n-th write (from 1) counted since watch(); 0 never.
    static void killAtWrite(std::size_t n);
    static std::size_t writes();
    // The syncs asked for on the watched files since watch().
    static std::size_t syncs();
    // The same at the first write of the n-th write transaction (from 1) begun since watch(): each place
    // where a process can die between two commits. 0 never.
    static void killAtFirstWriteOf(std::size_t transaction);
    static std::size_t transactions();
    // Nothing is watched or failed any more.
    static void heal();
};

} // namespace zorvane::chatserver::test
