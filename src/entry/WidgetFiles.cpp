#include "entry/WidgetFiles.h"

#include "entry/CustomerSession.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionTask.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zorvane {

namespace {

std::optional<WidgetFile> widgetFileAt(const std::filesystem::path& path) {
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &status) != 0)
        return std::nullopt;
    WidgetFile file{.path = path,
                    .device = (std::uint64_t{status.stx_dev_major} << 32) | status.stx_dev_minor,
                    .inode = status.stx_ino};
    if (status.stx_mask & STATX_BTIME) {
        file.bornSeconds = status.stx_btime.tv_sec;
        file.bornNanoseconds = status.stx_btime.tv_nsec;
    }
    return file;
}

// Everything in the widget's folders, the folders with it; a link is noted, never followed.
std::vector<WidgetFile> widgetFilesUnder(const std::filesystem::path& root) {
    std::vector<WidgetFile> found;
    for (const auto name : widgetFolderNames) {
        const auto folder = root / std::string(name);
        const auto noted = widgetFileAt(folder);
        if (!noted) continue;
        found.push_back(*noted);
        std::error_code error;
        if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) continue;
        for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            if (auto entry = widgetFileAt(it->path())) found.push_back(std::move(*entry));
    }
    return found;
}

std::size_t depthOf(const std::filesystem::path& path) {
    return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

} // namespace

std::vector<WidgetFile> removeWidgetFiles(const FileManager& files) {
    const auto root = files.documentsRoot();
    if (!root) return {};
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
    return allGone ? std::vector<WidgetFile>{} : widgetFilesUnder(*root);
}

std::vector<WidgetFile> removeWidgetFilesLeft(std::vector<WidgetFile> left) {
    // What is in a folder goes before the folder.
    std::stable_sort(left.begin(), left.end(), [](const WidgetFile& a, const WidgetFile& b) {
        return depthOf(a.path) > depthOf(b.path);
    });
    std::vector<WidgetFile> stay;
    for (const auto& file : left) {
        const auto now = widgetFileAt(file.path);
        if (!now || *now != file) continue;
        std::error_code error;
        const bool folder = std::filesystem::is_directory(std::filesystem::symlink_status(file.path, error));
        std::filesystem::remove(file.path, error);
        if (!error) continue;
        // A folder another's entries keep is theirs now; one an entry that could not go keeps waits with it.
        const bool holdsStaying = std::any_of(stay.begin(), stay.end(), [&](const WidgetFile& inside) {
            return depthOf(inside.path) > depthOf(file.path) &&
                   std::mismatch(file.path.begin(), file.path.end(), inside.path.begin()).first ==
                       file.path.end();
        });
        if (folder && error == std::errc::directory_not_empty && !holdsStaying) continue;
        stay.push_back(file);
    }
    return stay;
}

namespace {

std::string customerMarkPrefix() { return std::string(FileManager::storeFileName) + std::string(customerMarkSuffix); }

std::string markName(std::string_view digest) {
    if (digest.empty()) return std::string(FileManager::storeFileName) + std::string(visitorMarkSuffix);
    return customerMarkPrefix() + std::string(digest);
}

bool isDigest(std::string_view text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The marks beside the store, by name; only plain files count, never a link someone put there.
std::vector<std::string> storeMarks(const std::filesystem::path& root) {
    std::vector<std::string> marks;
    const auto prefix = customerMarkPrefix();
    std::error_code error;
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        const bool visitors = name == markName({});
        const bool customers = std::string_view(name).starts_with(prefix) && isDigest(name.substr(prefix.size()));
        std::error_code statError;
        if ((visitors || customers) && std::filesystem::is_regular_file(it->symlink_status(statError)))
            marks.push_back(name);
    }
    return marks;
}

} // namespace

StoreMark readStoreMark(const FileManager& files) {
    const auto root = files.documentsRoot();
    if (!root) return {};
    const auto marks = storeMarks(*root);
    if (marks.empty()) return {};
    if (marks.size() > 1) return {.kind = StoreMark::Kind::unclear};
    if (marks.front() == markName({})) return {.kind = StoreMark::Kind::visitor};
    return {.kind = StoreMark::Kind::customer, .digest = marks.front().substr(customerMarkPrefix().size())};
}

bool markStoreFor(const FileManager& files, std::string_view digest, bool quietly) {
    const auto root = files.documentsRoot();
    if (!root) return false;
    const auto wanted = markName(digest);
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

// One entry a line: device, inode, birth (seconds and nanoseconds), the path's length in bytes, then the
// path, which may hold any byte but NUL.
std::vector<WidgetFile> readFilesLeft(const FileManager& files) {
    const auto list = besideStore(files, filesLeftSuffix);
    if (!list) return {};
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(*list, error))) return {};
    const auto bytes = files.contents(*list);
    if (!bytes) return {};
    std::istringstream in(std::string(bytes->begin(), bytes->end()));
    std::vector<WidgetFile> left;
    for (;;) {
        WidgetFile file;
        std::size_t length = 0;
        if (!(in >> file.device >> file.inode >> file.bornSeconds >> file.bornNanoseconds >> length)) break;
        if (in.get() != ' ') break;
        std::string path(length, '\0');
        if (!in.read(path.data(), static_cast<std::streamsize>(length)) || in.get() != '\n') break;
        file.path = path;
        left.push_back(std::move(file));
    }
    return left;
}

bool addFilesOnce(std::vector<WidgetFile>& into, std::vector<WidgetFile> more) {
    bool added = false;
    for (auto& file : more)
        if (std::find(into.begin(), into.end(), file) == into.end()) {
            into.push_back(std::move(file));
            added = true;
        }
    return added;
}

bool keepFilesLeft(const FileManager& files, const std::vector<WidgetFile>& left) {
    const auto list = besideStore(files, filesLeftSuffix);
    if (!list) return left.empty();
    auto all = readFilesLeft(files);
    // A handover that waits tries each second: a list that already holds them is not written again.
    if (!addFilesOnce(all, left)) return true;
    std::string text;
    for (const auto& file : all) {
        const auto path = file.path.string();
        text += std::to_string(file.device) + ' ' + std::to_string(file.inode) + ' ' +
                std::to_string(file.bornSeconds) + ' ' + std::to_string(file.bornNanoseconds) + ' ' +
                std::to_string(path.size()) + ' ' + path + '\n';
    }
    return static_cast<bool>(files.write(Bytes(text.begin(), text.end()), *list, true));
}

bool forgetFilesLeft(const FileManager& files) {
    const auto list = besideStore(files, filesLeftSuffix);
    if (!list) return true;
    std::error_code error;
    std::filesystem::remove(*list, error);
    return !error;
}

URLSession widgetDownloadSession(const FileManager& files) {
    const auto root = files.documentsRoot();
    if (!root) return URLSession::shared();
    const auto folder = *root / std::string(transfersFolderName);
    if (auto made = files.createDirectory(folder, true); !made) {
        Log::print("could not make " + std::string(transfersFolderName) + ": " + made.error().description());
        return URLSession::shared();
    }
    auto configuration = URLSession::shared().configuration();
    configuration.temporaryDirectory = folder;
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
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) return;
    URLSession::removeAbandonedDownloads(folder);
}

std::optional<URL> widgetRecording(const URL& url) {
    if (url.scheme() != "file") return std::nullopt;
    const auto documents = FileManager::defaultManager().urls(SearchPathDirectory::documentDirectory);
    if (documents.empty()) return std::nullopt;
    const auto folder = (std::filesystem::path(documents.front().path()) / recordingsFolderName).lexically_normal();
    const auto file = std::filesystem::path(url.path()).lexically_normal();
    std::error_code error;
    if (file.parent_path() != folder || !std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error)))
        return std::nullopt;
    return URL::fileURL(file.string());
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
    const auto root = FileManager::defaultManager().documentsRoot();
    if (!root || !isPlainId(tempChatId)) return std::nullopt;
    return *root / outgoingFolderName / tempChatId;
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
    if (url.scheme() != "file") return std::nullopt;
    const auto root = FileManager::defaultManager().documentsRoot();
    if (!root) return std::nullopt;
    const auto folder = (*root / outgoingFolderName).lexically_normal();
    const auto file = std::filesystem::path(url.path()).lexically_normal();
    std::error_code error;
    if (file.parent_path().parent_path() != folder ||
        !std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error)))
        return std::nullopt;
    return URL::fileURL(file.string());
}

void removeOutgoingCopy(const std::string& tempChatId) {
    const auto folder = outgoingFolderOf(tempChatId);
    std::error_code ignored;
    if (folder) std::filesystem::remove_all(*folder, ignored);
    removeOutgoingSend(tempChatId);
    keptThisRun().remove(tempChatId);
}

bool keepOutgoingSend(const std::string& tempChatId, std::string_view record) {
    const auto folder = outgoingFolderOf(tempChatId);
    std::error_code error;
    if (!folder || !std::filesystem::is_directory(std::filesystem::symlink_status(*folder, error))) return false;
    // Beside the folder, not in it: the copy inside may have any name.
    const auto target = sendRecordOf(*folder);
    auto part = target;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(record.data(), static_cast<std::streamsize>(record.size()));
        out.close();
        if (!out) {
            std::filesystem::remove(part, error);
            return false;
        }
    }
    // Whole or not at all: a kill while it is written leaves no record that half names a row.
    std::filesystem::rename(part, target, error);
    if (error) std::filesystem::remove(part, error);
    return !error;
}

std::vector<std::pair<std::string, std::string>> outgoingSends() {
    std::vector<std::pair<std::string, std::string>> sends;
    const auto root = FileManager::defaultManager().documentsRoot();
    if (!root) return sends;
    std::error_code error;
    for (std::filesystem::directory_iterator it(*root / std::string(outgoingFolderName), error), end;
         !error && it != end; it.increment(error)) {
        const auto& path = it->path();
        if (path.extension() != sendRecordExtension || !isPlainId(path.stem().string())) continue;
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) continue;
        sends.emplace_back(path.stem().string(), std::move(text));
    }
    return sends;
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
    const auto root = files.documentsRoot();
    if (!root) return;
    removeUnclaimed(
        *root / std::string(outgoingFolderName),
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
