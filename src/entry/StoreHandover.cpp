#include "entry/StoreHandover.h"

#include "entry/CustomUserDefaultChat.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/runloop/MainLoop.h"
#include "platform/runloop/ScheduledWork.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

namespace zorvane {
namespace {

// A change the disk refused, waiting for it.
struct PendingHandover {
    std::string digest;
    bool previousMustGo = false;
    // The store is a visitor's that the customer takes: so are the visitor's files.
    bool takesVisitorsFiles = false;
    // The documents folder it is for: a change for another folder is nobody's business here.
    std::filesystem::path root;
    ScheduledWork retry;
    // A try after the first says nothing.
    bool quietly = false;
};

struct Handovers {
    std::mutex mutex;
    std::optional<PendingHandover> pending;
    std::function<void(std::string_view)> stepObserver;
};

Handovers& handovers() {
    static auto* state = new Handovers; // lives for the whole process, as the retry it schedules may
    return *state;
}

constexpr double handoverRetryDelay = 1;

const FileManager& files() { return FileManager::defaultManager(); }

// The steps in order, each needing the one before. Whatever a program that ends between two of them reads
// first, the mark, says whose every file is: the previous owner's file goes while the mark still names them,
// a visitor's files move only under a mark that says they are the customer's, and the mark names the new
// owner once nothing but theirs is left. A step the disk refuses changes nothing the store's workers read (the
// store is made again only once the file has gone).
constexpr std::array<ChangeOfOwnerStep<PendingHandover>, 5> handoverSteps = {{
    {"the previous owner's store goes", [](const PendingHandover& change) { return change.previousMustGo; },
     [](PendingHandover& change) {
         auto& settings = CustomUserDefaultChat::sheard();
         if (!settings.removeStoreFile()) return false;
         change.previousMustGo = false;
         // Connections still open on the file that went reopen on a new one.
         if (settings.dbChatObj) settings.dbChatObj->CreateChatDatabase();
         return true;
     }},
    {"the mark says the visitor's files are the customer's",
     [](const PendingHandover& change) { return change.takesVisitorsFiles; },
     [](PendingHandover& change) { return markStoreTakenFromVisitor(files(), change.digest, change.quietly); }},
    // Whose a file is is told by the folder it lies in: whichever process carries the change out, and
    // whatever the previous owner's log-out could record, everything but the new owner's goes.
    {"every other owner's files go", [](const PendingHandover&) { return true; },
     [](PendingHandover& change) {
         // A visitor's original that shares its name with one of the customer's moves apart, its rows (the
         // visitor's: what the customer sends meanwhile is kept out of the withheld file) following it.
         const auto renameOriginal = [](const std::vector<std::filesystem::path>& namedAs,
                                        const std::filesystem::path& to) {
             const auto store = CustomUserDefaultChat::sheard().dbChatObj;
             return !store || store->nameFileAnew(namedAs, to);
         };
         return removeOtherOwnersFiles(files(), change.digest, change.takesVisitorsFiles, change.quietly,
                                       renameOriginal);
     }},
    {"the mark names the new owner", [](const PendingHandover&) { return true; },
     [](PendingHandover& change) { return markStoreFor(files(), change.digest, change.quietly); }},
    // The customer who takes the store is presented again: settings naming them are theirs once more.
    {"the new owner's log-out note goes", [](const PendingHandover& change) { return !change.digest.empty(); },
     [](PendingHandover& change) { return removeLoggedOutNote(files(), change.digest); }},
}};

bool carryOut(PendingHandover& change, bool quietly) {
    change.quietly = quietly;
    return takeChangeOfOwnerSteps(handoverSteps, change);
}

void scheduleRetry();

void retryHandover() {
    auto& state = handovers();
    std::optional<PendingHandover> change;
    {
        std::lock_guard lock(state.mutex);
        change = std::exchange(state.pending, std::nullopt);
    }
    if (!change) return;
    if (files().documentsRoot() != change->root) return;
    const bool done = carryOut(*change, true);
    if (done) {
        Log::print("The store is handed over");
        if (auto store = CustomUserDefaultChat::sheard().dbChatObj) store->releaseFile();
        return;
    }
    {
        std::lock_guard lock(state.mutex);
        // A newer change replaced this one meanwhile: it has its own retry.
        if (state.pending) return;
        state.pending = std::move(change);
    }
    scheduleRetry();
}

void scheduleRetry() {
    auto loop = MainLoop::sharedHeld();
    if (!loop) return;
    auto retry = loop->postAfter(handoverRetryDelay, [] { retryHandover(); });
    auto& state = handovers();
    std::lock_guard lock(state.mutex);
    if (state.pending)
        std::exchange(state.pending->retry, std::move(retry)).cancel();
    else
        retry.cancel();
}

} // namespace

bool handStoreOver(const std::string& digest, bool previousMustGo) {
    const auto root = files().documentsRoot();
    // Without a documents folder there is no file, and no mark, to hand over.
    if (!root) return true;
    auto& state = handovers();
    PendingHandover change{.digest = digest, .previousMustGo = previousMustGo, .root = *root};
    bool waited = false;
    {
        std::lock_guard lock(state.mutex);
        if (state.pending) {
            state.pending->retry.cancel();
            // What an earlier change found another's still is, whoever it goes to now.
            if (state.pending->root == *root) {
                change.previousMustGo = change.previousMustGo || state.pending->previousMustGo;
                waited = true;
            }
            state.pending.reset();
        }
    }
    // A visitor's store that the customer keeps brings the visitor's files with it, as one that a change cut
    // short (or the settings that named them first) made theirs does.
    const auto mark = whoseStoreIs(files());
    change.takesVisitorsFiles =
        !change.previousMustGo && !digest.empty() &&
        (mark.kind == StoreMark::Kind::visitor || (mark.visitorsFilesTaken && mark.digest == digest));
    auto store = CustomUserDefaultChat::sheard().dbChatObj;
    if (carryOut(change, waited)) {
        if (waited) Log::print("The store is handed over");
        if (store) store->releaseFile();
        return true;
    }
    // The change waiting already said so.
    if (!waited) Log::print("The store cannot be handed over yet; it is withheld until it can be");
    if (store) store->withholdFile();
    {
        std::lock_guard lock(state.mutex);
        state.pending = std::move(change);
    }
    scheduleRetry();
    return false;
}

std::vector<std::string_view> storeHandoverSteps() { return namesOfChangeOfOwnerSteps(handoverSteps); }

void observeChangeOfOwnerSteps(std::function<void(std::string_view)> observer) {
    handovers().stepObserver = std::move(observer);
}

void changeOfOwnerStepTaken(std::string_view step) {
    if (const auto& observer = handovers().stepObserver) observer(step);
}

bool storeHandoverPending() {
    auto& state = handovers();
    std::lock_guard lock(state.mutex);
    return state.pending.has_value();
}

void abandonStoreHandover() {
    auto& state = handovers();
    std::lock_guard lock(state.mutex);
    if (state.pending) state.pending->retry.cancel();
    state.pending.reset();
}

} // namespace zorvane
