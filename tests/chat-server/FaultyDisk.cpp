#include "FaultyDisk.h"

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zorvane::chatserver::test {

namespace {

std::mutex folderMutex;
std::string watchedFolder;
std::atomic<bool> failing{false};
std::atomic<std::int64_t> room{0};
std::atomic<bool> shmFailing{false};
std::atomic<bool> separate{false};
// The watched files open now, by name, and how many times each.
std::map<std::string, int> openNow;
std::atomic<std::size_t> killAt{0};
std::atomic<std::size_t> counted{0};
std::atomic<std::size_t> killAtTransaction{0};
std::atomic<std::size_t> begun{0};
std::atomic<std::size_t> synced{0};
// Set when a write transaction begins, taken by its first write.
std::atomic<bool> transactionBegun{false};

sqlite3_vfs* real = nullptr;
sqlite3_vfs faulty{};

// A file of the real file system, and whether its writes are watched. A separate one (a second opening
// while connections are separated) has a log that reads empty and a shared memory of its own.
struct File {
    sqlite3_file base;
    bool watched;
    bool separate;
    std::string* name;
    std::vector<void*>* ownMemory;
    sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* fileOf(sqlite3_file* file) { return reinterpret_cast<File*>(file); }

int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    auto* f = fileOf(file);
    if (f->watched) {
        const auto n = ++counted;
        if (killAt != 0 && n == killAt) std::raise(SIGKILL);
        if (transactionBegun.exchange(false) && killAtTransaction != 0 && begun == killAtTransaction) {
            std::raise(SIGKILL);
        }
        if (failing) return SQLITE_FULL;
        // Rewriting what a file already holds takes no room; growing it past the room fails.
        sqlite3_int64 size = 0;
        if (room != 0 && offset + amount > room && f->inner()->pMethods->xFileSize(f->inner(), &size) == SQLITE_OK &&
            offset + amount > size) {
            return SQLITE_FULL;
        }
    }
    return f->inner()->pMethods->xWrite(f->inner(), data, amount, offset);
}

// A killed process loses nothing the kernel holds, so the watched files skip the wait for the platters;
// their syncs are counted.
int sync(sqlite3_file* file, int flags) {
    auto* f = fileOf(file);
    if (!f->watched) return f->inner()->pMethods->xSync(f->inner(), flags);
    ++synced;
    return SQLITE_OK;
}

// A writer takes the first lock of the write-ahead log exclusively for each write transaction.
int shmLock(sqlite3_file* file, int offset, int n, int flags) {
    auto* f = fileOf(file);
    // A separate connection's locks are its own.
    if (f->separate) return SQLITE_OK;
    const int result = f->inner()->pMethods->xShmLock(f->inner(), offset, n, flags);
    if (f->watched && result == SQLITE_OK && offset == 0 && flags == (SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE)) {
        ++begun;
        transactionBegun = true;
    }
    return result;
}

// A file system whose log cannot keep its shared memory fails here, past SQLite's check of the layer.
int shmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
    auto* f = fileOf(file);
    if (f->watched && shmFailing) return SQLITE_IOERR_SHMMAP;
    if (f->separate) {
        auto& pages = *f->ownMemory;
        while (pages.size() <= static_cast<std::size_t>(page))
            pages.push_back(std::calloc(1, static_cast<std::size_t>(size)));
        *out = pages[static_cast<std::size_t>(page)];
        return *out ? SQLITE_OK : SQLITE_NOMEM;
    }
    return f->inner()->pMethods->xShmMap(f->inner(), page, size, extend, out);
}

int shmUnmap(sqlite3_file* file, int deleteFlag) {
    auto* f = fileOf(file);
    if (!f->separate) return f->inner()->pMethods->xShmUnmap(f->inner(), deleteFlag);
    for (auto* page : *f->ownMemory) std::free(page);
    f->ownMemory->clear();
    return SQLITE_OK;
}

void shmBarrier(sqlite3_file* file) {
    auto* f = fileOf(file);
    if (!f->separate) f->inner()->pMethods->xShmBarrier(f->inner());
}

// A separate log reads as an empty file.
int read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
    auto* f = fileOf(file);
    if (f->separate && f->name->ends_with("-wal")) {
        std::memset(data, 0, static_cast<std::size_t>(amount));
        return SQLITE_IOERR_SHORT_READ;
    }
    return f->inner()->pMethods->xRead(f->inner(), data, amount, offset);
}

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    auto* f = fileOf(file);
    if (f->separate && f->name->ends_with("-wal")) {
        *size = 0;
        return SQLITE_OK;
    }
    return f->inner()->pMethods->xFileSize(f->inner(), size);
}

int close(sqlite3_file* file) {
    auto* f = fileOf(file);
    auto* inner = f->inner();
    if (f->name) {
        {
            std::lock_guard lock(folderMutex);
            if (--openNow[*f->name] == 0) openNow.erase(*f->name);
        }
        if (f->separate) shmUnmap(file, 0);
        delete f->name;
        delete f->ownMemory;
    }
    return inner->pMethods ? inner->pMethods->xClose(inner) : SQLITE_OK;
}

// Every other call goes to the real file as it is.
#define FORWARD(name, params, args) \
    int name params { auto* inner = fileOf(file)->inner(); return inner->pMethods->name args; }
FORWARD(xTruncate, (sqlite3_file* file, sqlite3_int64 size), (inner, size))
FORWARD(xLock, (sqlite3_file* file, int level), (inner, level))
FORWARD(xUnlock, (sqlite3_file* file, int level), (inner, level))
FORWARD(xCheckReservedLock, (sqlite3_file* file, int* out), (inner, out))
FORWARD(xFileControl, (sqlite3_file* file, int op, void* arg), (inner, op, arg))
FORWARD(xSectorSize, (sqlite3_file* file), (inner))
FORWARD(xDeviceCharacteristics, (sqlite3_file* file), (inner))
FORWARD(xFetch, (sqlite3_file* file, sqlite3_int64 offset, int amount, void** out), (inner, offset, amount, out))
FORWARD(xUnfetch, (sqlite3_file* file, sqlite3_int64 offset, void* page), (inner, offset, page))
#undef FORWARD

const sqlite3_io_methods methods = {
    3,      close,         read,          write,     xTruncate, sync,       fileSize,
    xLock,  xUnlock,       xCheckReservedLock,       xFileControl,          xSectorSize,
    xDeviceCharacteristics, shmMap,       shmLock,   shmBarrier,            shmUnmap, xFetch, xUnfetch,
};

int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* f = fileOf(file);
    std::memset(f, 0, sizeof(File));
    std::memset(f->inner(), 0, static_cast<std::size_t>(real->szOsFile));
    {
        std::lock_guard lock(folderMutex);
        f->watched = name && !watchedFolder.empty() && std::string_view(name).starts_with(watchedFolder);
    }
    const int result = real->xOpen(real, name, f->inner(), flags, outFlags);
    // The real file's methods carry the version; a file that failed to open has none and is not closed.
    f->base.pMethods = f->inner()->pMethods ? &methods : nullptr;
    if (result == SQLITE_OK && f->watched && f->base.pMethods) {
        std::lock_guard lock(folderMutex);
        f->name = new std::string(name);
        f->ownMemory = new std::vector<void*>;
        f->separate = separate && openNow[*f->name] > 0;
        ++openNow[*f->name];
    }
    return result;
}

void install() {
    static std::once_flag once;
    std::call_once(once, [] {
        real = sqlite3_vfs_find(nullptr);
        faulty = *real;
        faulty.zName = "zorvane-faulty-disk";
        faulty.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
        faulty.xOpen = open;
        faulty.pNext = nullptr;
        sqlite3_vfs_register(&faulty, /*makeDflt=*/1);
    });
}

} // namespace

void FaultyDisk::watch(const std::filesystem::path& folder) {
    install();
    std::lock_guard lock(folderMutex);
    watchedFolder = (folder / "").string();
    failing = false;
    room = 0;
    shmFailing = false;
    separate = false;
    killAt = 0;
    counted = 0;
    killAtTransaction = 0;
    begun = 0;
    synced = 0;
    transactionBegun = false;
}

void FaultyDisk::failWrites(bool fail) { failing = fail; }

void FaultyDisk::failSharedMemory(bool fail) { shmFailing = fail; }

void FaultyDisk::separateConnections(bool on) { separate = on; }

void FaultyDisk::limitRoom(std::size_t bytes) { room = static_cast<std::int64_t>(bytes); }

void FaultyDisk::killAtWrite(std::size_t n) { killAt = n; }

void FaultyDisk::killAtFirstWriteOf(std::size_t transaction) { killAtTransaction = transaction; }

std::size_t FaultyDisk::transactions() { return begun; }

std::size_t FaultyDisk::writes() { return counted; }

std::size_t FaultyDisk::syncs() { return synced; }

void FaultyDisk::heal() {
    std::lock_guard lock(folderMutex);
    watchedFolder.clear();
    failing = false;
    room = 0;
    shmFailing = false;
    separate = false;
    killAt = 0;
    killAtTransaction = 0;
}

} // namespace zorvane::chatserver::test
