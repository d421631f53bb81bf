#pragma once

#include "platform/foundation/Result.h"
#include "platform/sqlite/Database.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zorvane {

// The calling thread's connection to a store file, opened on first use and kept for the thread's later
// store calls: opening a connection costs more than most of the statements the store runs on it.
// Threads never share a connection, so SQLite's file locking keeps their writes apart.
class StoreConnection {
  public:
    // The connection, or why there is none: no store file yet (nothing creates it behind the store's back)
    // or one that cannot be opened (kind io), or a file that opens but is no usable database (kind
    // database, with SQLite's message).
    static Result<Database*> connect(const std::string& path);
    // Null when `connect` fails.
    static Database* acquire(const std::string& path);

    // The file was deleted or replaced: every thread reopens at its next store call.
    static void invalidateAll();

    // While a file is withheld, no thread of the process reads or writes it: each store call on it fails as
    // on a file that cannot be opened (kind io), a connection kept open on it included. For a file that is
    // still another customer's, until it can be handed over.
    static void withhold(const std::string& path);
    static void release(const std::string& path);
    static bool isWithheld(const std::string& path);

    // Whether another thread of this process writes to a store now, or waits for its turn to: a write begun
    // now would wait for theirs, which may hold a row of megabytes.
    static bool writerTakenByOthers();
    // Takes the writer's turn for this thread at once, or says it cannot (another thread writes or waits), so
    // that the loop can take it before building a write instead of finding a worker's large write begun by the
    // time it asks; given back by `giveBackWriterTurn`. Transactions of this thread meanwhile share it.
    static bool tryTakeWriterTurn();
    static void giveBackWriterTurn();
    // Runs `work` once no thread writes or waits to (at once when none does), on the thread whose write ended.
    static void whenWriterFree(std::function<void()> work);

    // What the file at `path` is owed (its tables, when a full disk kept them from being made; writes it could
    // not take then): run at the start of an outermost transaction on the file, inside it, until one that ran
    // it commits. On the main loop's thread only the tables are run there (without them no write of the loop's
    // could succeed): the rest may be a large row, which a full disk refuses at every try, and is the retry's
    // to write, on a worker. Owing the same `name` again replaces what was owed under it; setups of several
    // names run the tables (`tablesSetup`) first, every other setup writing into them, and the rest in the
    // order of their names.
    static constexpr const char* tablesSetup = "schema";
    static void oweSetup(const std::string& path, std::function<void(Database&)> setup,
                         const std::string& name = tablesSetup);
    // Nothing is owed to the file at `path` any more; or nothing under `name`.
    static void forgetSetup(const std::string& path);
    static void forgetSetup(const std::string& path, const std::string& name);

    // While anything is owed to a file, it is not left for some later write to pay: a transaction that runs
    // what is owed and nothing else is tried again by itself, on a worker, `retryDelay` seconds on the main
    // loop's clock after it was owed and after each try that failed, whatever it failed for, so that what is
    // owed is in the file within two seconds of the disk taking it. It stops once nothing is owed (a
    // transaction paid it, or it was forgotten, as when the file goes at a log-out). A retry that cannot pay
    // everything in one transaction pays each setup in one of its own, so that one too large for the room keeps
    // none of the others out; on a file that takes no write at all, one failed transaction is all a try costs.
    static constexpr double retryDelay = 1;
    // How a retry runs its transaction on the file at `path`, and whether it committed: the store's own kind
    // of transaction, so that what it commits counts as any of its commits does. By default a bare one.
    static void setRetryTransaction(std::function<bool(const std::string& path)> transaction);
};

// Runs the store calls made in its lifetime on this thread as one transaction, so a check and the write
// it decides, or a message and its attachment rows, are never seen or interleaved half-done. Nested
// scopes join the outermost one. The transaction fails whole: a statement of it that fails ends it (rolled
// back, whether SQLite did so or not), its later writes are refused rather than committed on their own,
// and the scopes in it fail with it.
class StoreWriteScope {
  public:
    explicit StoreWriteScope(Database& database);
    // Commits now when this scope is the outermost one (rolled back on failure), gives the writer's turn
    // back, and says whether the writes it held were kept; an inner scope leaves that to the outermost and
    // fails only when the transaction has failed already.
    Result<void> finish();
    // Finishes, if `finish` was not called.
    ~StoreWriteScope();
    // Runs `work` once the writes made so far on `database` by this thread are kept: when its outermost scope
    // commits (nothing when it rolls back), or at once outside any transaction.
    static void afterCommit(Database& database, std::function<void()> work);
    // Runs `work` with whether the writes made so far on `database` by this thread were kept: once its
    // outermost scope has committed or rolled back, or at once (kept) outside any transaction.
    static void whenEnded(Database& database, std::function<void(bool committed)> work);
    StoreWriteScope(const StoreWriteScope&) = delete;
    StoreWriteScope& operator=(const StoreWriteScope&) = delete;

  private:
    void runOwedSetup();
    Database& database_;
    bool outermost_ = false;
};

} // namespace zorvane
