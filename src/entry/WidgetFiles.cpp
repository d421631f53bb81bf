#include "entry/WidgetFiles.h"

#include "entry/CustomUserDefaultChat.h"
#include "entry/CustomerSession.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionTask.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zorvane {

bool removeWidgetFiles(const FileManager& files) {
    const auto root = files.documentsRoot();
    if (!root) return true;
    bool allGone = true;
    for (const auto name : widgetFolderNames) {
        const auto folder = *root / std::string(name);
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error))) continue;
        if (auto removed = files.removeItem(folder); !removed) {
            Log::print("could not remove " + std::string(name) + ": " + removed.error().description());
            allGone = false;
        }
    }
    return allGone;
}

namespace {

std::string markPrefix(std::string_view suffix) { return std::string(FileManager::storeFileName) + std::string(suffix); }

std::string markName(std::string_view digest) {
    if (digest.empty()) return markPrefix(visitorMarkSuffix);
    return markPrefix(customerMarkSuffix) + std::string(digest);
}

bool isDigest(std::string_view text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The digest a customer's mark of the kind `suffix` names, when `name` is one.
std::optional<std::string> markedDigest(std::string_view name, std::string_view suffix) {
    const auto prefix = markPrefix(suffix);
    if (!name.starts_with(prefix) || !isDigest(name.substr(prefix.size()))) return std::nullopt;
    return std::string(name.substr(prefix.size()));
}

// The marks beside the store, by name; only plain files count, never a link someone put there.
std::vector<std::string> storeMarks(const std::filesystem::path& root) {
    std::vector<std::string> marks;
    std::error_code error;
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        const bool visitors = name == markName({});
        const bool customers =
            markedDigest(name, customerMarkSuffix) || markedDigest(name, takenFromVisitorMarkSuffix);
        std::error_code statError;
        if ((visitors || customers) && std::filesystem::is_regular_file(it->symlink_status(statError)))
            marks.push_back(name);
    }
    return marks;
}

// Makes the one mark beside the store `wanted`.
bool markStoreAs(const FileManager& files, const std::string& wanted, bool quietly) {
    const auto root = files.documentsRoot();
    if (!root) return false;
    const auto marks = storeMarks(*root);
    if (marks.size() == 1 && marks.front() == wanted) return true;
    if (marks.size() == 1) {
        // One step: there is no instant at which the store names nobody.
        auto moved = files.moveItem(*root / marks.front(), *root / wanted);
        if (!moved && !quietly)
            Log::print("could not hand the store's mark over: " + moved.error().description());
        return static_cast<bool>(moved);
    }
    if (!marks.empty() && !removeStoreMarks(files, quietly)) return false;
    // Empty: its name is all it says.
    if (auto made = files.write(Bytes{}, *root / wanted, false); !made) {
        if (!quietly) Log::print("could not mark whose the store is: " + made.error().description());
        return false;
    }
    return true;
}

} // namespace

StoreMark readStoreMark(const FileManager& files) {
    const auto root = files.documentsRoot();
    if (!root) return {};
    const auto marks = storeMarks(*root);
    if (marks.empty()) return {};
    if (marks.size() > 1) return {.kind = StoreMark::Kind::unclear};
    if (marks.front() == markName({})) return {.kind = StoreMark::Kind::visitor};
    if (auto digest = markedDigest(marks.front(), customerMarkSuffix))
        return {.kind = StoreMark::Kind::customer, .digest = std::move(*digest)};
    return {.kind = StoreMark::Kind::customer,
            .digest = *markedDigest(marks.front(), takenFromVisitorMarkSuffix),
            .visitorsFilesTaken = true};
}

bool markStoreFor(const FileManager& files, std::string_view digest, bool quietly) {
    return markStoreAs(files, markName(digest), quietly);
}

bool markStoreTakenFromVisitor(const FileManager& files, std::string_view digest, bool quietly) {
    return isDigest(digest) && markStoreAs(files, markPrefix(takenFromVisitorMarkSuffix) + std::string(digest), quietly);
}

bool removeStoreMarks(const FileManager& files, bool quietly) {
    const auto root = files.documentsRoot();
    if (!root) return true;
    bool removed = true;
    for (const auto& mark : storeMarks(*root)) {
        std::error_code error;
        std::filesystem::remove(*root / mark, error);
        if (error && !quietly) Log::print("could not remove the store's mark: " + error.message());
        removed = removed && !error;
    }
    return removed;
}

namespace {

std::optional<std::filesystem::path> besideStore(const FileManager& files, std::string_view suffix,
                                                 std::string_view digest = {}) {
    const auto root = files.documentsRoot();
    if (!root) return std::nullopt;
    return *root / (std::string(FileManager::storeFileName) + std::string(suffix) + std::string(digest));
}

} // namespace

bool noteLoggedOut(const FileManager& files, std::string_view digest) {
    const auto note = besideStore(files, loggedOutNoteSuffix, digest);
    if (!note || !isDigest(digest)) return false;
    std::error_code error;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(*note, error))) return true;
    return static_cast<bool>(files.write(Bytes{}, *note, false));
}

bool isNotedLoggedOut(const FileManager& files, std::string_view digest) {
    const auto note = besideStore(files, loggedOutNoteSuffix, digest);
    std::error_code error;
    return note && isDigest(digest) &&
           std::filesystem::is_regular_file(std::filesystem::symlink_status(*note, error));
}

bool removeLoggedOutNote(const FileManager& files, std::string_view digest) {
    const auto note = besideStore(files, loggedOutNoteSuffix, digest);
    if (!note || !isDigest(digest)) return true;
    std::error_code error;
    std::filesystem::remove(*note, error);
    return !error;
}

StoreMark whoseStoreIs(const FileManager& files) {
    auto mark = readStoreMark(files);
    if (mark.kind != StoreMark::Kind::visitor) return mark;
    const auto customer = CustomUserDefaultChat::addressDigest(CustomUserDefaultChat::sheard().getCustomerEmail());
    if (customer.empty() || isNotedLoggedOut(files, customer)) return mark;
    return {.kind = StoreMark::Kind::customer, .digest = customer, .visitorsFilesTaken = true};
}

bool visitorsWorkIsFor(const FileManager& files, std::string_view digest) {
    switch (const auto whose = whoseStoreIs(files); whose.kind) {
    case StoreMark::Kind::customer: return whose.digest == digest;
    case StoreMark::Kind::unclear: return false;
    // A visitor's, or one of an earlier version that the customer presented kept: whoever is presented.
    case StoreMark::Kind::visitor:
    case StoreMark::Kind::none: break;
    }
    return true;
}

namespace {

// What an earlier version listed beside the store of the files a log-out could not remove: every one of them
// lies in the widget's folders outside any owner's folder.
constexpr std::string_view earlierFilesLeftSuffix = "-leftover";

bool isOwnerFolderName(std::string_view name) {
    return name == visitorFilesFolderName || isDigest(name);
}

bool isFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::symlink_status(path, error));
}

// The name of the folder of `owner`'s files (a digest; empty for a visitor's).
std::string ownerFolderName(std::string_view owner) {
    return std::string(owner.empty() ? visitorFilesFolderName : owner);
}

// Whether the plain files at `a` and `b` hold the same bytes.
bool sameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    const auto size = std::filesystem::file_size(a, error);
    if (error || size != std::filesystem::file_size(b, error) || error) return false;
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    return first && second &&
           std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>());
}

// Whether the widget's folder `name` holds originals of unsent work (recordings, the kept copies of picked
// documents, their Sends' records), which nothing can make again; the others hold copies, made again at will.
bool holdsOriginals(std::string_view name) { return name == recordingsFolderName || name == outgoingFolderName; }

// How a visitor's original that shares its name with another of the customer's is kept apart from it: the rows
// follow it to its new name first (by `rename`), naming it by its address in the visitor's folder or, for a file
// an earlier version kept directly in the widget's folder, there.
struct KeepingApart {
    const RenameOriginal& rename;
    std::filesystem::path visitorsFolder;
    std::filesystem::path widgetFolder;
};

// The first name of `name`'s form that nothing in `folder` has: its stem, "_" and a number from 2, and its
// extension, as the recorder tells two recordings of one second apart (a recording's stays "recording_...m4a").
std::optional<std::filesystem::path> freeNameIn(const std::filesystem::path& folder,
                                                const std::filesystem::path& name) {
    constexpr int mostTried = 10000;
    for (int number = 2; number <= mostTried; ++number) {
        auto candidate = folder / (name.stem().string() + "_" + std::to_string(number) + name.extension().string());
        // Free only where nothing is found there; one that cannot be looked at is not taken for free.
        std::error_code error;
        if (std::filesystem::symlink_status(candidate, error).type() == std::filesystem::file_type::not_found)
            return candidate;
    }
    return std::nullopt;
}

// Moves the original `entry` into the folder `to` under a free name, the rows that name it (by any of `namedAs`)
// following it first: a kill before the move leaves them naming a name still free, which the next try picks
// again, where the other order would leave them naming the other file of its name.
bool moveApart(const FileManager& files, const std::filesystem::path& entry, const std::filesystem::path& to,
               const std::vector<std::filesystem::path>& namedAs, const RenameOriginal& rename) {
    const auto free = freeNameIn(to, entry.filename());
    return free && (!rename || rename(namedAs, *free)) && files.moveItem(entry, *free);
}

// Whether `a` and `b` are one item under one name: plain files of the same bytes.
bool sameItem(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(a, error)) &&
           std::filesystem::is_regular_file(std::filesystem::symlink_status(b, error)) && sameBytes(a, b);
}

// Moves the folder `from` to `to`: renamed whole where `to` is not there, else entry by entry, never over an
// entry of `to`'s. An entry of the same name with the same bytes is a copy, which goes; a folder's entries are
// moved the same way. Where the bytes differ (or one is a folder, or a link), the entry is another item of the
// same name, and waiting would not change that: a copy (`apart` none) goes, and `to`'s stays; an original moves
// under a free name, its rows following it, so that both are kept. A link is never followed. Whether nothing is
// left of `from`.
bool moveFolderInto(const FileManager& files, const std::filesystem::path& from, const std::filesystem::path& to,
                    const KeepingApart* apart) {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(to, error)))
        return static_cast<bool>(files.moveItem(from, to));
    if (!isFolder(to)) return false;
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(from, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    bool moved = !error;
    for (const auto& entry : entries) {
        const auto target = to / entry.filename();
        std::error_code statError;
        const auto there = std::filesystem::symlink_status(target, statError);
        if (!std::filesystem::exists(there)) {
            moved = files.moveItem(entry, target) && moved;
        } else if (isFolder(entry) && isFolder(target)) {
            moved = moveFolderInto(files, entry, target, apart) && moved;
        } else if (!apart || sameItem(entry, target)) {
            moved = files.removeItem(entry) && moved;
        } else {
            moved = moveApart(files, entry, to,
                              {entry, apart->widgetFolder / entry.lexically_relative(apart->visitorsFolder)},
                              apart->rename) &&
                    moved;
        }
    }
    return moved && files.removeItem(from);
}

} // namespace

std::string whoseNewWorkIs(const FileManager& files) {
    const auto owner =
        CustomUserDefaultChat::addressDigest(CustomUserDefaultChat::sheard().getCustomerEmail());
    // Settings a disk kept from being emptied at a log-out name someone who left: nothing is theirs now.
    if (!owner.empty() && isNotedLoggedOut(files, owner)) return {};
    return owner;
}

std::optional<std::filesystem::path> ownWidgetFolder(const FileManager& files, std::string_view name) {
    const auto root = files.documentsRoot();
    if (!root) return std::nullopt;
    return *root / std::string(name) / ownerFolderName(whoseNewWorkIs(files));
}

bool removeOtherOwnersFiles(const FileManager& files, std::string_view owner, bool takeVisitors, bool quietly,
                            const RenameOriginal& renameOriginal) {
    const auto root = files.documentsRoot();
    if (!root) return true;
    const auto mark = whoseStoreIs(files);
    // A visitor's folders that a customer took are that customer's: a visitor who comes after keeps nothing.
    const auto kept = owner.empty() && mark.visitorsFilesTaken ? std::string() : ownerFolderName(owner);
    // An earlier version kept one owner's files at a time directly in the folders: the store's owner's. Where
    // that owner keeps the store (the same customer, or a visitor's store taken by the customer who signed in),
    // they are theirs still (a failed document's copy, a recording a row names) and move into their folder;
    // where a log-out listed files it could not remove, whose each is can no longer be told, and they go.
    const auto earlierList = besideStore(files, earlierFilesLeftSuffix);
    std::error_code listError;
    const bool earlierFilesAreTheOwners =
        !(earlierList && std::filesystem::exists(*earlierList, listError)) &&
        ((mark.kind == StoreMark::Kind::customer && mark.digest == owner) ||
         (mark.kind == StoreMark::Kind::visitor && (owner.empty() || takeVisitors)));
    bool allGone = true;
    for (const auto name : widgetFolderNames) {
        const auto folder = *root / std::string(name);
        // A link where the folder goes is never followed (a log-out removes it, alone).
        if (!isFolder(folder)) continue;
        // Renamed whole, in one step, or moved into the customer's own folder (made since, while the change
        // waited) entry by entry. What the disk will not move stays where it is, for the next try: it is not
        // another's.
        const auto visitors = folder / std::string(visitorFilesFolderName);
        const KeepingApart apart{.rename = renameOriginal, .visitorsFolder = visitors, .widgetFolder = folder};
        if (takeVisitors && !owner.empty() && isFolder(visitors) &&
            !moveFolderInto(files, visitors, folder / kept, holdsOriginals(name) ? &apart : nullptr)) {
            if (!quietly) Log::print("could not hand the visitor's files in " + std::string(name) + " over");
            allGone = false;
            continue;
        }
        std::vector<std::filesystem::path> others;
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            if (it->path().filename() != kept || !isFolder(it->path())) others.push_back(it->path());
        allGone = allGone && !error;
        for (const auto& other : others) {
            if (earlierFilesAreTheOwners && !isOwnerFolderName(other.filename().string())) {
                std::error_code linkError;
                const bool link = std::filesystem::is_symlink(other, linkError);
                const auto target = folder / kept / other.filename();
                std::error_code statError;
                if (!link && files.createDirectory(folder / kept, true) &&
                    (files.moveItem(other, target) ||
                     // One of the owner's under the same name in their folder is another item: both are kept.
                     (holdsOriginals(name) && std::filesystem::exists(std::filesystem::symlink_status(target, statError)) &&
                      !sameItem(other, target) && moveApart(files, other, folder / kept, {other}, renameOriginal))))
                    continue;
            }
            if (auto removed = files.removeItem(other); !removed) {
                if (!quietly)
                    Log::print("could not remove another's files from " + std::string(name) + ": " +
                               removed.error().description());
                allGone = false;
            }
        }
    }
    if (const auto list = besideStore(files, earlierFilesLeftSuffix)) {
        std::error_code error;
        std::filesystem::remove(*list, error);
    }
    return allGone;
}

bool nameFreeForEveryOwner(const std::filesystem::path& ownFolder, const std::string& name) {
    const auto widgetFolder = ownFolder.parent_path();
    const auto isThere = [&](const std::filesystem::path& folder) {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(folder / name, error));
    };
    if (isThere(ownFolder) || isThere(widgetFolder)) return false;
    std::error_code error;
    for (std::filesystem::directory_iterator it(widgetFolder, error), end; !error && it != end; it.increment(error))
        if (isOwnerFolderName(it->path().filename().string()) && isFolder(it->path()) && isThere(it->path()))
            return false;
    return true;
}

URLSession widgetDownloadSession(const FileManager& files) {
    const auto folder = ownWidgetFolder(files, transfersFolderName);
    if (!folder) return URLSession::shared();
    if (auto made = files.createDirectory(*folder, true); !made) {
        Log::print("could not make " + std::string(transfersFolderName) + ": " + made.error().description());
        return URLSession::shared();
    }
    auto configuration = URLSession::shared().configuration();
    configuration.temporaryDirectory = *folder;
    return URLSession(std::move(configuration));
}

namespace {

// The downloads the customer's session started, cancelled when it ends.
struct SessionDownloads {
    std::mutex mutex;
    std::vector<std::weak_ptr<URLSessionTask>> tasks;
    ObserverToken ending;

    void cancelAll() {
        std::vector<std::weak_ptr<URLSessionTask>> taken;
        {
            std::lock_guard lock(mutex);
            taken = std::exchange(tasks, {});
        }
        for (const auto& weak : taken)
            if (auto task = weak.lock()) task->cancel();
    }
};

} // namespace

void resumeForCustomerSession(const std::shared_ptr<URLSessionTask>& task) {
    if (!task) return;
    const auto session = CustomerSession::current();
    const auto downloads = session->held<SessionDownloads>([&] {
        auto made = std::make_shared<SessionDownloads>();
        made->ending = session->whenEnded([weak = std::weak_ptr<SessionDownloads>(made)] {
            if (auto downloads = weak.lock()) downloads->cancelAll();
        });
        return made;
    });
    {
        std::lock_guard lock(downloads->mutex);
        std::erase_if(downloads->tasks, [](const auto& weak) { return weak.expired(); });
        downloads->tasks.push_back(task);
    }
    task->resume();
    if (session->hasEnded()) task->cancel();
}

void removeAbandonedTransfers(const FileManager& files) {
    const auto root = files.documentsRoot();
    if (!root) return;
    const auto folder = *root / std::string(transfersFolderName);
    if (!isFolder(folder)) return;
    // Every owner's: a process that ended left its downloads wherever it was, and an earlier version left
    // them in the folder itself.
    URLSession::removeAbandonedDownloads(folder);
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (isOwnerFolderName(it->path().filename().string()) && isFolder(it->path()))
            URLSession::removeAbandonedDownloads(it->path());
}

namespace {

// The plain file that `url` names in the widget's folder `name` (under an owner's folder, then `depth` names
// deep), as it is kept for the current owner: a visitor's file that the customer who signed in took has moved
// to their folder, and so has a file an earlier version kept directly in the folder (no owner's folder). None for
// any other address: one outside the folder, of another shape, or naming no plain file in the current owner's
// folder.
std::optional<URL> ownWidgetFileAt(const URL& url, std::string_view name, std::size_t depth) {
    const auto own = ownWidgetFolder(FileManager::defaultManager(), name);
    if (url.scheme() != "file" || !own) return std::nullopt;
    const auto relative = std::filesystem::path(url.path()).lexically_normal().lexically_relative(
        own->parent_path().lexically_normal());
    const std::vector<std::filesystem::path> parts(relative.begin(), relative.end());
    // An earlier version's layout (no owner's folder): what it named has moved into the owner's folder.
    const bool earlierLayout = parts.size() == depth && !isOwnerFolderName(parts.front().string());
    if (!earlierLayout && (parts.size() != depth + 1 || !isOwnerFolderName(parts.front().string())))
        return std::nullopt;
    auto file = *own;
    for (std::size_t i = earlierLayout ? 0 : 1; i < parts.size(); ++i) {
        if (parts[i].empty() || parts[i] == "." || parts[i] == "..") return std::nullopt;
        file /= parts[i];
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) return std::nullopt;
    return URL::fileURL(file.string());
}

} // namespace

std::optional<URL> widgetRecording(const URL& url) {
    return ownWidgetFileAt(url, recordingsFolderName, 1);
}

namespace {

bool isPlainId(const std::string& tempChatId) {
    return !tempChatId.empty() && std::all_of(tempChatId.begin(), tempChatId.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-';
    });
}

// The folder kept for `tempChatId` in the outgoing folder; none without a documents directory or for an id
// that is no plain name.
std::optional<std::filesystem::path> outgoingFolderOf(const std::string& tempChatId) {
    const auto folder = ownWidgetFolder(FileManager::defaultManager(), outgoingFolderName);
    if (!folder || !isPlainId(tempChatId)) return std::nullopt;
    return *folder / tempChatId;
}

constexpr std::string_view sendRecordExtension = ".send";

// The Send's record of the row whose copy is kept in `folder`.
std::filesystem::path sendRecordOf(const std::filesystem::path& folder) {
    auto record = folder;
    record += sendRecordExtension;
    return record;
}

// The ids of the copies this process kept and has not removed: a pick waiting in its preview has no row yet.
class KeptThisRun {
  public:
    void add(const std::string& id) {
        std::lock_guard lock(mutex_);
        ids_.insert(id);
    }
    void remove(const std::string& id) {
        std::lock_guard lock(mutex_);
        ids_.erase(id);
    }
    bool contains(const std::string& id) const {
        std::lock_guard lock(mutex_);
        return ids_.contains(id);
    }

  private:
    mutable std::mutex mutex_;
    std::set<std::string> ids_;
};

KeptThisRun& keptThisRun() {
    static auto* kept = new KeptThisRun; // lives for the whole process: workers may keep copies at its end
    return *kept;
}

} // namespace

std::optional<URL> keepOutgoingCopy(const URL& source, const std::string& tempChatId) {
    const auto folder = outgoingFolderOf(tempChatId);
    if (!folder || source.scheme() != "file") return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    const auto name = std::filesystem::path(source.path()).filename();
    if (error || name.empty() || name == "." || name == "..") return std::nullopt;
    const auto target = *folder / name;
    keptThisRun().add(tempChatId);
    std::filesystem::copy_file(source.path(), target, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        Log::print("could not keep a copy of " + name.string() + ": " + error.message());
        // A copy cut short by a full disk is no copy: it goes, and the message reads the picked file.
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
        return std::nullopt;
    }
    return URL::fileURL(target.string());
}

std::optional<URL> widgetOutgoingCopy(const URL& url) {
    return ownWidgetFileAt(url, outgoingFolderName, 2);
}

void removeOutgoingCopy(const std::string& tempChatId) {
    const auto folder = outgoingFolderOf(tempChatId);
    std::error_code ignored;
    if (folder) std::filesystem::remove_all(*folder, ignored);
    removeOutgoingSend(tempChatId);
    keptThisRun().remove(tempChatId);
}

namespace {

// Writes `record` as the file `target`, whole or not at all: a kill while it is written leaves no record that
// half names a row. Without a sync: a record is kept for a quit, and the next start reads it.
bool writeRecordWhole(const std::filesystem::path& target, std::string_view record) {
    auto part = target;
    part += ".part";
    std::error_code error;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(record.data(), static_cast<std::streamsize>(record.size()));
        out.close();
        if (!out) {
            std::filesystem::remove(part, error);
            return false;
        }
    }
    std::filesystem::rename(part, target, error);
    if (error) std::filesystem::remove(part, error);
    return !error;
}

// The records of the extension `extension` in the current owner's outgoing folder, by the provisional id that
// names each.
std::vector<std::pair<std::string, std::string>> ownRecords(std::string_view extension) {
    std::vector<std::pair<std::string, std::string>> records;
    const auto folder = ownWidgetFolder(FileManager::defaultManager(), outgoingFolderName);
    if (!folder) return records;
    std::error_code error;
    for (std::filesystem::directory_iterator it(*folder, error), end; !error && it != end;
         it.increment(error)) {
        const auto& path = it->path();
        std::error_code statError;
        if (path.extension() != extension || !isPlainId(path.stem().string()) || !it->is_regular_file(statError))
            continue;
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) continue;
        records.emplace_back(path.stem().string(), std::move(text));
    }
    return records;
}

constexpr std::string_view heldRecordExtension = ".held";

} // namespace

bool keepOutgoingSend(const std::string& tempChatId, std::string_view record) {
    const auto folder = outgoingFolderOf(tempChatId);
    std::error_code error;
    if (!folder || !std::filesystem::is_directory(std::filesystem::symlink_status(*folder, error))) return false;
    // Beside the folder, not in it: the copy inside may have any name.
    return writeRecordWhole(sendRecordOf(*folder), record);
}

std::vector<std::pair<std::string, std::string>> outgoingSends() { return ownRecords(sendRecordExtension); }

bool keepHeldSend(const std::string& tempChatId, std::string_view record) {
    const auto folder = ownWidgetFolder(FileManager::defaultManager(), outgoingFolderName);
    if (!folder || !isPlainId(tempChatId)) return false;
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error) return false;
    auto target = *folder / tempChatId;
    target += heldRecordExtension;
    return writeRecordWhole(target, record);
}

std::vector<std::pair<std::string, std::string>> heldSendRecords() { return ownRecords(heldRecordExtension); }

void removeHeldSend(const std::string& tempChatId) {
    const auto folder = ownWidgetFolder(FileManager::defaultManager(), outgoingFolderName);
    if (!folder || !isPlainId(tempChatId)) return;
    auto target = *folder / tempChatId;
    target += heldRecordExtension;
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
}

void removeOutgoingSend(const std::string& tempChatId) {
    const auto folder = outgoingFolderOf(tempChatId);
    std::error_code ignored;
    if (folder) std::filesystem::remove(sendRecordOf(*folder), ignored);
}

namespace {

// Removes from `folder` each entry that `isOwn` takes as one the widget made there (never a link) and that
// `kept` does not keep.
void removeUnclaimed(const std::filesystem::path& folder,
                     const std::function<bool(const std::filesystem::directory_entry&)>& isOwn,
                     const std::function<bool(const std::filesystem::path&)>& kept) {
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) return;
    std::vector<std::filesystem::path> unclaimed;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->is_symlink(ignored) || !isOwn(*it)) continue;
        if (!kept(it->path())) unclaimed.push_back(it->path());
    }
    if (error) Log::print("could not read " + folder.filename().string() + ": " + error.message());
    for (const auto& entry : unclaimed) {
        std::error_code removed;
        std::filesystem::remove_all(entry, removed);
        if (removed) Log::print("could not remove " + entry.filename().string() + ": " + removed.message());
    }
}

// The recordings this process started, by path: one may still run, wait for its Send, or be sent by a message
// that only memory holds.
KeptThisRun& recordedThisRun() {
    static auto* recorded = new KeptThisRun; // lives for the whole process, as the copies' list
    return *recorded;
}

// The names the recorder gives its files; nothing else in the folder is taken for one of them.
bool isRecordingName(const std::string& name) {
    return name.starts_with("recording_") && name.ends_with(".m4a");
}

} // namespace

void removeUnclaimedOutgoingCopies(const FileManager& files, const std::function<bool(const std::string&)>& claimed) {
    const auto folder = ownWidgetFolder(files, outgoingFolderName);
    if (!folder) return;
    removeUnclaimed(
        *folder,
        // Only the folders the widget names by provisional id.
        [](const std::filesystem::directory_entry& entry) {
            std::error_code ignored;
            return isPlainId(entry.path().filename().string()) && entry.is_directory(ignored);
        },
        [&](const std::filesystem::path& copy) {
            const auto id = copy.filename().string();
            // A Send's record not yet stored claims its copy: the next opening stores its row from it.
            std::error_code ignored;
            return keptThisRun().contains(id) || std::filesystem::exists(sendRecordOf(copy), ignored) || claimed(id);
        });
}

void noteRecordingThisRun(const std::filesystem::path& file) {
    recordedThisRun().add(file.lexically_normal().string());
}

bool takeRecordingsSweep(const std::filesystem::path& folder) {
    static std::mutex mutex;
    static auto* swept = new std::set<std::string>; // lives for the whole process
    std::lock_guard lock(mutex);
    return swept->insert(folder.lexically_normal().string()).second;
}

void removeUnclaimedRecordings(const std::filesystem::path& folder, const std::function<bool(const std::string&)>& named) {
    removeUnclaimed(
        folder,
        [](const std::filesystem::directory_entry& entry) {
            std::error_code ignored;
            return isRecordingName(entry.path().filename().string()) && entry.is_regular_file(ignored);
        },
        [&](const std::filesystem::path& recording) {
            return recordedThisRun().contains(recording.lexically_normal().string()) ||
                   named(recording.filename().string());
        });
}

} // namespace zorvane
