#include "store/StoreConnection.h"

#include "platform/foundation/Log.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/MainLoop.h"
#include "platform/runloop/ScheduledWork.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zorvane {

namespace {

std::atomic<std::uint64_t> fileGeneration{1};

// The files withheld from every connection; asked at each store call, and nearly always none is.
struct WithheldFiles {
    std::mutex mutex;
    std::set<std::string> paths;
    std::atomic<bool> any{false};
};

WithheldFiles& withheldFiles() {
    static auto* files = new WithheldFiles; // lives for the whole process: workers may ask at its end
    return *files;
}

// Writers of this process take turns in arrival order. SQLite's own lock is not fair: a thread that
// commits and begins again at once can keep another waiting until its busy timeout runs out. A thread that
// holds the turn already keeps it: waiting for a ticket behind its own would wait for ever.
class WriterTurns {
  public:
    void lock() {
        if (held_++ > 0) return;
        std::unique_lock guard(mutex_);
        const std::uint64_t ticket = next_++;
        turn_.wait(guard, [&] { return serving_ == ticket; });
    }
    void unlock() {
        if (--held_ > 0) return;
        std::vector<std::function<void()>> freed;
        {
            std::lock_guard guard(mutex_);
            ++serving_;
            turn_.notify_all();
            if (serving_ == next_) freed = std::exchange(whenFree_, {});
        }
        for (auto& work : freed) work();
    }
    // The turn at once, or false when another thread writes or waits for its turn.
    bool tryLock() {
        if (held_ > 0) {
            ++held_;
            return true;
        }
        std::lock_guard guard(mutex_);
        if (serving_ != next_) return false;
        ++next_;
        held_ = 1;
        return true;
    }
    // Another thread writes or waits for its turn.
    bool takenByOthers() {
        if (held_ > 0) return false;
        std::lock_guard guard(mutex_);
        return serving_ != next_;
    }
    // Runs `work` once no thread writes or waits: at once if none does now, else on the thread whose turn ends
    // last.
    void whenFree(std::function<void()> work) {
        {
            std::lock_guard guard(mutex_);
            if (serving_ != next_) return whenFree_.push_back(std::move(work));
        }
        work();
    }

  private:
    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t next_ = 0;
    std::uint64_t serving_ = 0;
    std::vector<std::function<void()>> whenFree_;
    static thread_local int held_;
};

thread_local int WriterTurns::held_ = 0;

WriterTurns& writerTurns() {
    static WriterTurns turns;
    return turns;
}

struct CachedConnection {
    std::unique_ptr<Database> database;
    std::uint64_t generation = 0;
};

std::unordered_map<std::string, CachedConnection>& threadConnections() {
    thread_local std::unordered_map<std::string, CachedConnection> connections;
    return connections;
}

} // namespace

Database* StoreConnection::acquire(const std::string& path) {
    auto connection = connect(path);
    return connection ? *connection : nullptr;
}

Result<Database*> StoreConnection::connect(const std::string& path) {
    const auto noFile = [] { return Result<Database*>::failure(ErrorKind::io, "The store file does not exist."); };
    if (path.empty()) return noFile();
    if (isWithheld(path))
        return Result<Database*>::failure(ErrorKind::io,
                                          "The store file is another customer's until it is handed over.");
    auto& connections = threadConnections();
    const std::uint64_t generation = fileGeneration.load();
    thread_local std::uint64_t seenGeneration = 0;
    if (seenGeneration != generation) {
        // Let go of every connection opened before the files changed, unless a transaction still runs on it.
        std::erase_if(connections, [&](const auto& entry) {
            return entry.second.generation != generation && !entry.second.database->isInTransaction();
        });
        seenGeneration = generation;
    }
    // A file deleted behind the store's back is not written to through a connection still open on it.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        if (auto it = connections.find(path); it != connections.end() && !it->second.database->isInTransaction()) {
            connections.erase(it);
        }
        return noFile();
    }
    if (auto it = connections.find(path); it != connections.end()) {
        // One opened while the file refused writing (a read-only file or mount) stays read-only: once the file
        // takes writes again it is opened anew, or nothing of this thread's, nor what the file is owed, would
        // ever be written to it in this process.
        Database& cached = *it->second.database;
        if (!cached.isReadOnly() || cached.isInTransaction() || ::access(path.c_str(), W_OK) != 0) return &cached;
        connections.erase(it);
    }

    auto database = std::make_unique<Database>(path);
    if (!database->open()) {
        // A file that cannot be opened at all is as silent as a missing one; a file that opens but is no
        // usable database fails the way each statement on it would.
        const int primary = database->lastErrorCode() & 0xff;
        const bool unopenable = primary == SQLITE_CANTOPEN || primary == SQLITE_PERM;
        return Result<Database*>::failure(unopenable ? ErrorKind::io : ErrorKind::database,
                                          database->lastErrorMessage());
    }
    // A store transaction fails whole: a failed statement ends it, and none of its later writes is
    // committed on its own.
    database->setFailuresEndTransactions(true);
    Database* raw = database.get();
    connections[path] = CachedConnection{std::move(database), generation};
    return raw;
}

void StoreConnection::invalidateAll() { ++fileGeneration; }

void StoreConnection::withhold(const std::string& path) {
    auto& withheld = withheldFiles();
    std::lock_guard lock(withheld.mutex);
    withheld.paths.insert(path);
    withheld.any = true;
}

void StoreConnection::release(const std::string& path) {
    auto& withheld = withheldFiles();
    std::lock_guard lock(withheld.mutex);
    withheld.paths.erase(path);
    withheld.any = !withheld.paths.empty();
}

bool StoreConnection::isWithheld(const std::string& path) {
    auto& withheld = withheldFiles();
    if (!withheld.any) return false;
    std::lock_guard lock(withheld.mutex);
    return withheld.paths.contains(path);
}

bool StoreConnection::writerTakenByOthers() { return writerTurns().takenByOthers(); }

bool StoreConnection::tryTakeWriterTurn() { return writerTurns().tryLock(); }

void StoreConnection::giveBackWriterTurn() { writerTurns().unlock(); }

void StoreConnection::whenWriterFree(std::function<void()> work) { writerTurns().whenFree(std::move(work)); }

namespace {

struct OwedSetup {
    std::function<void(Database&)> run;
    // Tells a setup owed again, while an earlier one ran, from the one that ran.
    std::uint64_t number = 0;
};

// The retries of one file: one chain of them at a time, each step scheduled by the one before.
struct OwedRetries {
    // Tells the chain under way from one that was stopped, whose steps still in the queues do nothing.
    std::uint64_t chain = 0;
    ScheduledWork next;
};

// The tables first: every other setup writes into them.
struct OwedSetupOrder {
    bool operator()(const std::string& a, const std::string& b) const {
        const bool aTables = a == StoreConnection::tablesSetup, bTables = b == StoreConnection::tablesSetup;
        if (aTables != bTables) return aTables;
        return a < b;
    }
};
using OwedSetupsOfFile = std::map<std::string, OwedSetup, OwedSetupOrder>;

struct OwedSetups {
    std::mutex mutex;
    // By path, then by what is owed, the tables first and then in the order of their names.
    std::unordered_map<std::string, OwedSetupsOfFile> byPath;
    std::uint64_t numbers = 0;
    // Whether anything is owed: each transaction asks, and nearly always nothing is.
    std::atomic<bool> any{false};
    // By path, while a chain of retries is under way for it.
    std::unordered_map<std::string, OwedRetries> retries;
    std::uint64_t chains = 0;
    std::function<bool(const std::string&)> retryTransaction;
};

OwedSetups& owedSetups() {
    static OwedSetups owed;
    return owed;
}

// One step of a chain of retries, handed from the main loop's clock to a worker. A step dropped on the way (a
// closed loop, workers let go of) ends its chain, so that the next setup owed starts another.
struct OwedRetryStep {
    OwedRetryStep(std::string path, std::uint64_t chain, double delay)
        : path(std::move(path)), chain(chain), due(MainLoop::sharedHeld()->clock().uptime() + delay) {}
    OwedRetryStep(const OwedRetryStep&) = delete;
    OwedRetryStep& operator=(const OwedRetryStep&) = delete;
    ~OwedRetryStep();
    const std::string path;
    const std::uint64_t chain;
    // The uptime of the loop's clock it runs at.
    const double due;
    bool over = false;
};

// Set while a retry runs its transaction: it pays everything owed, whichever thread it runs on, or with
// `payingOnly` the tables and that setup alone.
thread_local bool payingOwed = false;
thread_local const std::string* payingOnly = nullptr;
// Set when a retry's transaction found the file taking no write at all, at its first page.
thread_local bool firstPageRefused = false;

void endOwedRetries(const std::string& path, std::uint64_t chain) {
    auto& owed = owedSetups();
    ScheduledWork next;
    {
        std::lock_guard lock(owed.mutex);
        auto it = owed.retries.find(path);
        if (it == owed.retries.end() || (chain != 0 && it->second.chain != chain)) return;
        next = it->second.next;
        owed.retries.erase(it);
    }
    // Outside the lock: the step it releases ends its chain, which asks for the lock.
    next.cancel();
}

OwedRetryStep::~OwedRetryStep() {
    if (!over) endOwedRetries(path, chain);
}

bool runRetryTransaction(const std::string& path, const std::string* only) {
    std::function<bool(const std::string&)> transaction;
    {
        auto& owed = owedSetups();
        std::lock_guard lock(owed.mutex);
        transaction = owed.retryTransaction;
    }
    payingOwed = true;
    payingOnly = only;
    struct Paid {
        ~Paid() {
            payingOwed = false;
            payingOnly = nullptr;
        }
    } paid;
    if (transaction) return transaction(path);
    Database* db = StoreConnection::acquire(path);
    if (!db) return false;
    StoreWriteScope scope(*db);
    return scope.finish().ok();
}

// Pays what is owed to `path` in one transaction, as nearly always it can; when that fails, each setup in a
// transaction of its own, so that one too large for the room (a held text of megabytes) keeps none of the
// others out. Whether everything it tried was kept.
bool payOwed(const std::string& path) {
    firstPageRefused = false;
    if (runRetryTransaction(path, nullptr)) return true;
    // A file that took not even its first page takes none of the setups alone either: however many are held,
    // a full disk costs one failed transaction a try.
    if (firstPageRefused) return false;
    std::vector<std::string> names;
    {
        auto& owed = owedSetups();
        std::lock_guard lock(owed.mutex);
        if (const auto it = owed.byPath.find(path); it != owed.byPath.end())
            for (const auto& [name, setup] : it->second)
                if (name != StoreConnection::tablesSetup) names.push_back(name);
    }
    // One setup alone would only fail again as it just did.
    if (names.size() < 2) return false;
    bool paid = true;
    for (const auto& name : names) paid = runRetryTransaction(path, &name) && paid;
    return paid;
}

void scheduleOwedRetry(const std::shared_ptr<OwedRetryStep>& step);

// On a worker: a transaction that pays what is owed, and the next step while anything still is.
void retryOwed(const std::shared_ptr<OwedRetryStep>& step) {
    auto& owed = owedSetups();
    const auto stillUnderWay = [&] {
        const auto it = owed.retries.find(step->path);
        if (it == owed.retries.end() || it->second.chain != step->chain) return false;
        if (owed.byPath.contains(step->path)) return true;
        owed.retries.erase(it);
        return false;
    };
    {
        std::lock_guard lock(owed.mutex);
        step->over = true;
        if (!stillUnderWay()) return;
    }
    (void)payOwed(step->path);
    std::shared_ptr<OwedRetryStep> next;
    {
        std::lock_guard lock(owed.mutex);
        if (!stillUnderWay()) return;
        // However often it failed, and whatever for, the next try comes as soon: the disk may take what is owed
        // at any moment, and no measure of the room can say when (one taken after a failure counts what the
        // failure gave back; a quota or root's reserve are not in it). The tries run here, off the loop, and on a
        // disk that takes no write each fails at its first page.
        next = std::make_shared<OwedRetryStep>(step->path, step->chain, StoreConnection::retryDelay);
    }
    scheduleOwedRetry(next);
}

void scheduleOwedRetry(const std::shared_ptr<OwedRetryStep>& step) {
    // The wait is on the main loop's clock; the transaction runs on a worker, never on the loop.
    auto scheduled = MainLoop::sharedHeld()->postAtUptime(step->due, [step] {
        DispatchQueue::global(DispatchQueue::Qos::utility).async([step] { retryOwed(step); });
    });
    auto& owed = owedSetups();
    std::lock_guard lock(owed.mutex);
    if (auto it = owed.retries.find(step->path); it != owed.retries.end() && it->second.chain == step->chain)
        it->second.next = std::move(scheduled);
}

void forgetOwedSetup(const std::string& path, const std::optional<std::string>& name,
                     std::optional<std::uint64_t> number) {
    auto& owed = owedSetups();
    bool nothingOwed = false;
    {
        std::lock_guard lock(owed.mutex);
        if (auto it = owed.byPath.find(path); it != owed.byPath.end()) {
            if (!name) {
                owed.byPath.erase(it);
            } else if (auto setup = it->second.find(*name);
                       setup != it->second.end() && (!number || setup->second.number == *number)) {
                it->second.erase(setup);
                if (it->second.empty()) owed.byPath.erase(it);
            }
        }
        owed.any = !owed.byPath.empty();
        nothingOwed = !owed.byPath.contains(path);
    }
    if (nothingOwed) endOwedRetries(path, 0);
}

} // namespace

void StoreConnection::oweSetup(const std::string& path, std::function<void(Database&)> setup,
                               const std::string& name) {
    auto& owed = owedSetups();
    std::shared_ptr<OwedRetryStep> first;
    {
        std::lock_guard lock(owed.mutex);
        owed.byPath[path][name] = OwedSetup{std::move(setup), ++owed.numbers};
        owed.any = true;
        if (!owed.retries.contains(path)) {
            const auto chain = ++owed.chains;
            owed.retries[path] = OwedRetries{.chain = chain};
            first = std::make_shared<OwedRetryStep>(path, chain, retryDelay);
        }
    }
    if (first) scheduleOwedRetry(first);
}

void StoreConnection::setRetryTransaction(std::function<bool(const std::string& path)> transaction) {
    auto& owed = owedSetups();
    std::lock_guard lock(owed.mutex);
    owed.retryTransaction = std::move(transaction);
}

void StoreConnection::forgetSetup(const std::string& path) { forgetOwedSetup(path, std::nullopt, std::nullopt); }

void StoreConnection::forgetSetup(const std::string& path, const std::string& name) {
    forgetOwedSetup(path, name, std::nullopt);
}

namespace {

// Writes page 1 as it is (the file's user version, unchanged): whether the file takes a write at all.
void writeFirstPage(Database& db) {
    std::optional<std::int64_t> version;
    if (auto read = db.executeQuery("PRAGMA user_version"); read && read->next()) version = read->int64(0);
    if (version && !db.executeUpdate("PRAGMA user_version = " + std::to_string(*version))) firstPageRefused = true;
}

// What waits for the commit of this thread's open transactions, by connection.
thread_local std::vector<std::pair<Database*, std::function<void(bool)>>> workAfterCommit;

// The work waiting for the end of `database`'s transaction, taken from the queue.
std::vector<std::function<void(bool)>> takeWorkAfterCommit(const Database& database) {
    std::vector<std::function<void(bool)>> taken;
    std::erase_if(workAfterCommit, [&](auto& entry) {
        if (entry.first != &database) return false;
        taken.push_back(std::move(entry.second));
        return true;
    });
    return taken;
}

} // namespace

void StoreWriteScope::afterCommit(Database& database, std::function<void()> work) {
    if (!database.isInTransaction()) return work();
    workAfterCommit.emplace_back(&database, [work = std::move(work)](bool committed) {
        if (committed) work();
    });
}

void StoreWriteScope::whenEnded(Database& database, std::function<void(bool committed)> work) {
    if (!database.isInTransaction()) return work(true);
    workAfterCommit.emplace_back(&database, std::move(work));
}

StoreWriteScope::StoreWriteScope(Database& database) : database_(database) {
    // Joins the transaction this thread has open on `database`, even one that a failure has ended already:
    // it fails with it.
    if (database_.isInTransaction()) return;
    writerTurns().lock();
    outermost_ = true;
    // A begin that failed leaves the transaction ended at once: its writes are refused until `finish`.
    if (auto begun = database_.beginTransaction(); !begun) Log::print(begun.error().description());
    runOwedSetup();
}

void StoreWriteScope::runOwedSetup() {
    auto& owed = owedSetups();
    // A transaction that failed at its begin commits nothing, so it cannot pay what is owed.
    if (!owed.any || database_.transactionFailure() || !database_.isInTransaction()) return;
    // Only on the store's own connection of this thread, which the setup's store calls use too.
    const auto& connections = threadConnections();
    if (auto it = connections.find(database_.path()); it == connections.end() || it->second.database.get() != &database_)
        return;
    // On the loop, the tables only: the rest is the retry's to write, on a worker.
    const bool tablesOnly = !payingOwed && MainLoop::isSharedLoopThread();
    OwedSetupsOfFile setups;
    {
        std::lock_guard lock(owed.mutex);
        const auto it = owed.byPath.find(database_.path());
        if (it == owed.byPath.end()) return;
        for (const auto& [name, setup] : it->second)
            if (name == StoreConnection::tablesSetup || (!tablesOnly && (!payingOnly || name == *payingOnly)))
                setups.emplace(name, setup);
    }
    // A file that takes no write at all (a full disk) fails the transaction here, for one page, before what
    // is owed is built: a held row of megabytes would hold the writer's turn, and the loop's writes waiting
    // for it, only to fail at its first page. Page 1 is written at every commit anyway.
    if (setups.size() > setups.count(StoreConnection::tablesSetup)) writeFirstPage(database_);
    // Their own scopes join this transaction: each is kept, and no longer owed, only if this one commits;
    // once it has failed, none of them can be.
    for (auto& [name, setup] : setups) {
        if (database_.transactionFailure()) break;
        setup.run(database_);
        afterCommit(database_, [path = database_.path(), name = name, number = setup.number] {
            forgetOwedSetup(path, name, number);
        });
    }
}

Result<void> StoreWriteScope::finish() {
    if (!std::exchange(outermost_, false)) {
        if (auto failed = database_.transactionFailure()) return *failed;
        return {};
    }
    Result<void> committed;
    if (auto failed = database_.transactionFailure()) committed = *failed;
    else committed = database_.commit();
    if (!committed) {
        Log::print(committed.error().description());
        if (auto rolledBack = database_.rollback(); !rolledBack) Log::print(rolledBack.error().description());
    }
    // Given back once, whatever became of the transaction.
    writerTurns().unlock();
    for (auto& work : takeWorkAfterCommit(database_))
        work(committed.ok());
    return committed;
}

StoreWriteScope::~StoreWriteScope() { (void)finish(); }

} // namespace zorvane
