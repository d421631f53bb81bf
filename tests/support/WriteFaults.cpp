/*
 * Puts a SQLite file system in front of the default one so that tests can make chosen disk writes
 * fail. Each file it opens is a FaultyFile whose methods forward to the real file, stored right
 * after it in the same block. The write, truncate and sync methods first ask failure(), which
 * counts the operation and decides whether it fails. One mutex-guarded State is shared by the file
 * methods and the WriteFaults methods. The constructor builds the file system on first use, resets
 * State and registers it as the default; the destructor heals and unregisters it.
 */
#include "support/WriteFaults.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace zorvane::testing {

namespace {

// What the fixture asks of the disk. A store retry left running by an earlier test may write (or open a
// file) on its worker thread while the next test's fixture changes these, so every read and change holds
// the mutex.
struct State {
    std::mutex mutex;
    // Counted operations since the last construction. failure() increments it before comparing it
    // with failAt, so the first counted operation is number 1.
    std::uint64_t writes = 0;
    // The number of the write that fails (0: none), or every write while `failAll`.
    std::uint64_t failAt = 0;
    bool failAll = false;
    // The error a failing write returns. failWrite and failEveryWrite set it, and the constructor
    // does not reset it. Truncations and syncs use their own codes instead.
    int code = SQLITE_FULL;
    // Set by every failure and cleared only by takeFailed and the constructor.
    bool failed = false;
    // A name prefix that is read only in vfsOpen. Changing it leaves files that are already open
    // counted or uncounted as they were.
    std::string onlyUnder;
    // Syncs and truncations are counted and may fail too.
    bool syncsAndTruncations = false;
};

// One State for the whole process, shared by every WriteFaults object in turn.
State state;
// The default file system found on the first construction. While it is null, `faulty` has not been
// built.
sqlite3_vfs* real = nullptr;
sqlite3_vfs faulty{};

// A file of the faulty file system: its own methods in front of the real file, which follows it in memory.
struct FaultyFile {
    // Must stay the first member. SQLite hands the file methods a sqlite3_file*, and they cast it
    // back to FaultyFile*.
    sqlite3_file base;
    sqlite3_file* real;
    // Decided once at open from onlyUnder. Uncounted files skip the counter and the mutex
    // entirely.
    bool counted;
};

sqlite3_file* realOf(sqlite3_file* file) { return reinterpret_cast<FaultyFile*>(file)->real; }

// The real file is closed only if its own open set its methods. Clearing pMethods marks this
// wrapper as closed.
int fileClose(sqlite3_file* file) {
    auto* real = realOf(file);
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    file->pMethods = nullptr;
    return rc;
}
int fileRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    return realOf(f)->pMethods->xRead(realOf(f), buffer, amount, offset);
}
enum class Operation { write, truncate, sync };

// The error the counted operation of `file` fails with, or none when it goes ahead.
std::optional<int> failure(sqlite3_file* file, Operation operation) {
    // Uncounted files neither advance the counter nor fail.
    if (!reinterpret_cast<FaultyFile*>(file)->counted) return std::nullopt;
    std::lock_guard lock(state.mutex);
    // Without Counted::writesSyncsAndTruncations, syncs and truncations leave the numbering of
    // writes untouched.
    if (operation != Operation::write && !state.syncsAndTruncations) return std::nullopt;
    const auto number = ++state.writes;
    // Example: failWrite(2) with writes at 5 sets failAt to 7. Operation 6 goes ahead and
    // operation 7 fails. A failAt of 0 never matches, because the numbers start at 1.
    if (!state.failAll && number != state.failAt) return std::nullopt;
    state.failed = true;
    switch (operation) {
    case Operation::write: return state.code;
    case Operation::truncate: return SQLITE_IOERR_TRUNCATE;
    case Operation::sync: return SQLITE_IOERR_FSYNC;
    }
    // Reached only by a value outside the three enumerators.
    return state.code;
}
int fileWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    if (const auto code = failure(f, Operation::write)) return *code;
    return realOf(f)->pMethods->xWrite(realOf(f), buffer, amount, offset);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
    if (const auto code = failure(f, Operation::truncate)) return *code;
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
// A sync that does not fail is never passed to the real file, so nothing is flushed to disk.
int fileSync(sqlite3_file* f, int) {
    if (const auto code = failure(f, Operation::sync)) return *code;
    return SQLITE_OK;
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int fileLock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
int fileUnlock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
int fileCheckReservedLock(sqlite3_file* f, int* out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int fileControl(sqlite3_file* f, int op, void* arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); }
int fileSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int fileDeviceCharacteristics(sqlite3_file* f) {
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
int fileShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return realOf(f)->pMethods->xShmMap(realOf(f), page, size, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void fileShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int fileShmUnmap(sqlite3_file* f, int deleteFlag) { return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag); }
// Reads through a memory map would pass by the counted writes' file: none are offered.
int fileFetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;
    return SQLITE_OK;
}
int fileUnfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

// Version 3 tells SQLite that the shared-memory and fetch entries are filled in.
const sqlite3_io_methods methods = {
    3,           fileClose,        fileRead,         fileWrite,      fileTruncate,          fileSync,
    fileSize,    fileLock,         fileUnlock,       fileCheckReservedLock, fileControl,    fileSectorSize,
    fileDeviceCharacteristics,     fileShmMap,       fileShmLock,    fileShmBarrier,        fileShmUnmap,
    fileFetch,   fileUnfetch,
};

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* wrapper = reinterpret_cast<FaultyFile*>(file);
    // The methods stay null until the real open succeeds, so a failed open leaves nothing for
    // SQLite to close.
    wrapper->base.pMethods = nullptr;
    // The real file occupies the bytes right after the wrapper; faulty.szOsFile reserves room for
    // both.
    wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
    {
        std::lock_guard lock(state.mutex);
        // A null name, which SQLite passes for some temporary files, is counted only when
        // onlyUnder is empty.
        wrapper->counted = state.onlyUnder.empty() || (name && std::string_view(name).starts_with(state.onlyUnder));
    }
    // The real file's block is zeroed before the real system opens it.
    std::memset(wrapper->real, 0, static_cast<std::size_t>(real->szOsFile));
    const int rc = real->xOpen(real, name, wrapper->real, flags, outFlags);
    // A file the real system did not open is closed by nobody, as SQLite expects.
    if (rc == SQLITE_OK && wrapper->real->pMethods) wrapper->base.pMethods = &methods;
    return rc;
}
// Every file-system call other than open goes to the real file system unchanged.
int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) { return real->xDelete(real, name, syncDir); }
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return real->xAccess(real, name, flags, out); }
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return real->xFullPathname(real, name, size, out);
}
int vfsRandomness(sqlite3_vfs*, int size, char* out) { return real->xRandomness(real, size, out); }
int vfsSleep(sqlite3_vfs*, int microseconds) { return real->xSleep(real, microseconds); }
int vfsCurrentTime(sqlite3_vfs*, double* out) { return real->xCurrentTime(real, out); }
int vfsGetLastError(sqlite3_vfs*, int size, char* out) { return real->xGetLastError(real, size, out); }
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return real->xCurrentTimeInt64(real, out); }

} // namespace

WriteFaults::WriteFaults(std::string onlyUnder, Counted counted) {
    // The file system is built only once. Later objects reuse `real` and `faulty` and only reset
    // State.
    if (!real) {
        real = sqlite3_vfs_find(nullptr);
        faulty = sqlite3_vfs{};
        // Version 2 covers the fields up to xCurrentTimeInt64. There are no system-call overrides,
        // so those fields stay zero.
        faulty.iVersion = 2;
        faulty.szOsFile = static_cast<int>(sizeof(FaultyFile)) + real->szOsFile;
        faulty.mxPathname = real->mxPathname;
        faulty.zName = "zorvane-write-faults";
        faulty.xOpen = vfsOpen;
        faulty.xDelete = vfsDelete;
        faulty.xAccess = vfsAccess;
        faulty.xFullPathname = vfsFullPathname;
        faulty.xRandomness = vfsRandomness;
        faulty.xSleep = vfsSleep;
        faulty.xCurrentTime = vfsCurrentTime;
        faulty.xGetLastError = vfsGetLastError;
        faulty.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    }
    {
        std::lock_guard lock(state.mutex);
        state.failAll = false;
        state.failAt = 0;
        state.onlyUnder = std::move(onlyUnder);
        state.syncsAndTruncations = counted == Counted::writesSyncsAndTruncations;
        state.writes = 0;
        state.failed = false;
    }
    // The second argument 1 makes it the default, so connections opened without naming a file
    // system use it.
    sqlite3_vfs_register(&faulty, 1);
}

// Healing first stops a store thread that is still writing from meeting more failures. After
// unregistering, new opens return to the default, while files already open keep these methods.
WriteFaults::~WriteFaults() {
    heal();
    sqlite3_vfs_unregister(&faulty);
}

void WriteFaults::failWrite(std::uint64_t n, Kind kind) {
    std::lock_guard lock(state.mutex);
    state.code = kind == Kind::full ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    // The target is relative to the current count: with n = 1, the next counted operation fails.
    state.failAt = state.writes + n;
}

void WriteFaults::failEveryWrite(Kind kind) {
    std::lock_guard lock(state.mutex);
    state.code = kind == Kind::full ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    // While failAll is set, failAt is ignored. heal clears both.
    state.failAll = true;
}

void WriteFaults::heal() {
    std::lock_guard lock(state.mutex);
    // The count and the failed flag survive healing.
    state.failAll = false;
    state.failAt = 0;
}

std::uint64_t WriteFaults::writes() const {
    std::lock_guard lock(state.mutex);
    return state.writes;
}

bool WriteFaults::takeFailed() {
    std::lock_guard lock(state.mutex);
    // Returns the flag and clears it, so a second call without a new failure gives false.
    return std::exchange(state.failed, false);
}

} // namespace zorvane::testing
