/*
 * Keeps downloaded pictures as files named by the SHA-256 hex of their address, in a Pictures
 * subfolder of the widget's folder. The files form a least-recently-used list bounded by a byte
 * capacity, and a second list holds in memory the pictures that could not be written. A download
 * runs plan, then stage (outside the lock, while the plan's customer is still signed in), then
 * keep; held bytes later run heldToWrite, stageHeld and keepWritten. One mutex guards the lists,
 * and folder() rebuilds them whenever the folder or session changes.
 */
#include "client/PictureFiles.h"

#include "entry/CustomerSession.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace zorvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view picturesFolderName = "Pictures";
constexpr std::size_t digestLength = 64;

// Only names of exactly 64 lowercase hex digits, the form of a kept name, count as kept. Anything
// else in the folder is a stray.
bool isKeptName(const std::string& name) {
    return name.size() == digestLength &&
           std::ranges::all_of(name, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Writes what the file at `path` holds through to the disk, so that a power loss after it takes its kept name
// leaves the whole picture, never a torn one.
void flush(const fs::path& path, std::error_code& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error.assign(errno, std::generic_category());
        return;
    }
    if (::fsync(fd) != 0) error.assign(errno, std::generic_category());
    ::close(fd);
}

} // namespace

PictureFiles& PictureFiles::shared() {
    static auto* files = new PictureFiles; // lives for the whole process: decodes may finish at its end
    return *files;
}

std::uint64_t PictureFiles::capacityBytes() const {
    std::lock_guard lock(mutex_);
    return capacity_;
}

std::uint64_t PictureFiles::memoryBoundBytes() const {
    std::lock_guard lock(mutex_);
    return std::min(capacity_, memoryCapacityBytes);
}

void PictureFiles::setCapacityBytes(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    capacity_ = bytes;
    // Lowering the capacity trims the files, though only while a folder is at hand, and trims the
    // held bytes at once. Raising it drops nothing.
    if (folder()) evict({});
    evictHeld({});
}

std::optional<fs::path> PictureFiles::folder() {
    const auto session = CustomerSession::current();
    std::optional<fs::path> now;
    if (const auto own = ownWidgetFolder(FileManager::defaultManager(), cachesFolderName))
        now = *own / std::string(picturesFolderName);
    // While both the folder and the signed-in session are unchanged, the lists carry over between
    // calls.
    if (now == folder_ && session == session_) return folder_;
    folder_ = now;
    session_ = session;
    // Raising reading_ and clearing the lists means every plan made before this point keeps
    // nothing, held bytes included.
    ++reading_;
    clear();
    if (!folder_) return folder_;
    // What an earlier run kept, oldest first; anything else found there (a copy cut short) goes.
    struct Found {
        std::string name;
        std::uint64_t bytes;
        fs::file_time_type used;
    };
    std::vector<Found> found;
    std::vector<fs::path> stray;
    std::error_code error;
    for (fs::directory_iterator it(*folder_, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        const std::string name = it->path().filename().string();
        // A symlink counts as a stray even when it points at a regular file, and removing it
        // removes only the link.
        if (!isKeptName(name) || !it->is_regular_file(ignored) || it->is_symlink(ignored)) {
            stray.push_back(it->path());
            continue;
        }
        const auto bytes = it->file_size(ignored);
        const auto used = it->last_write_time(ignored);
        found.push_back({name, bytes, used});
    }
    for (const auto& path : stray) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    // Sorted by last write time, which kept() refreshes on each use. The front of order_ is then
    // the least recently used and goes first in evict.
    std::ranges::sort(found, {}, &Found::used);
    for (auto& file : found) {
        order_.push_back(Entry{std::move(file.name), file.bytes});
        index_[order_.back().name] = std::prev(order_.end());
        total_ += file.bytes;
    }
    // Files that together exceed today's capacity are trimmed at once.
    evict({});
    return folder_;
}

PictureFiles::Plan PictureFiles::plan(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto where = folder();
    return Plan{sha256Hex(address), std::move(where), capacity_, reading_, session_};
}

namespace {

// Runs `work` while the plan's customer is still signed in, their log-out waiting meanwhile, so that what
// it writes is either removed with their files or never written.
bool whileCustomerOf(const PictureFiles::Plan& plan, const std::function<void()>& work) {
    if (!plan.session) {
        work();
        return true;
    }
    // Otherwise the work runs only under whileCurrent. When it does not run, Staged stays empty
    // and keep returns nothing for it.
    return plan.session->whileCurrent(work);
}

} // namespace

PictureFiles::Staged PictureFiles::stage(const Plan& plan, const fs::path& download) {
    Staged staged;
    whileCustomerOf(plan, [&] { staged = stageNow(plan, download); });
    return staged;
}

// Moves the download into the folder as name.part, but only when its size is readable, it fits the
// plan's capacity and there is a folder. In every other case, and on failure, the bytes are read
// into memory for hold instead.
PictureFiles::Staged PictureFiles::stageNow(const Plan& plan, const fs::path& download) {
    Staged staged;
    std::error_code error;
    const auto bytes = fs::file_size(download, error);
    if (!error && bytes <= plan.capacity && plan.folder) {
        const fs::path part = *plan.folder / (plan.name + ".part");
        if (auto made = FileManager::defaultManager().createDirectory(*plan.folder, true); !made) {
            staged.trouble = "could not make the pictures' folder: " + made.error().description();
        } else {
            // The download is flushed before the rename, so the .part file already holds all its
            // bytes when place renames it again.
            flush(download, error);
            if (!error) fs::rename(download, part, error);
            if (error) {
                // Another file system: copied, and the copy flushed.
                error.clear();
                fs::copy_file(download, part, fs::copy_options::overwrite_existing, error);
                if (!error) fs::permissions(part, fs::perms::owner_read | fs::perms::owner_write, error);
                if (!error) flush(part, error);
            }
            // Any failure removes a half-made .part and records why. keep reports the folder as
            // unusable later, under the lock.
            if (error) {
                std::error_code ignored;
                fs::remove(part, ignored);
                staged.trouble = "could not keep a picture's bytes: " + error.message();
            } else {
                staged.part = part;
            }
        }
    }
    // With no part file (too large, no folder, or a failure), the download's bytes are read
    // instead. An unreadable download leaves bytes null.
    if (staged.part.empty()) {
        if (auto read = FileManager::defaultManager().contents(download))
            staged.bytes = std::make_shared<const Bytes>(std::move(*read));
    }
    return staged;
}

std::optional<PictureFiles::Kept> PictureFiles::keep(const Plan& plan, Staged staged) {
    std::lock_guard lock(mutex_);
    // Read again since the plan (another customer, another documents directory): nothing is kept for it.
    folder();
    // A plan made before the folder or session changed keeps nothing, and its .part file is
    // removed.
    if (reading_ != plan.reading) {
        discard(staged);
        return std::nullopt;
    }
    // The trouble is logged once, yet the bytes may still be held in memory below.
    if (!staged.trouble.empty()) folderUnusable(staged.trouble);
    if (staged.part.empty()) {
        // Bytes over the capacity are neither written nor held; hold then applies the tighter
        // memory bound.
        if (!staged.bytes || staged.bytes->size() > capacity_) return std::nullopt;
        return hold(plan.name, std::move(staged.bytes));
    }
    return place(plan, staged);
}

std::optional<PictureFiles::Kept> PictureFiles::place(const Plan& plan, const Staged& staged) {
    // plan.folder is set whenever a part exists, since stageNow and stageHeld make one only inside
    // it.
    const fs::path target = *plan.folder / plan.name;
    std::error_code error;
    // The bytes were flushed as they were staged: whole under their kept name, even after a power loss. They
    // take the place of what was kept for the address, which stays when they cannot.
    fs::rename(staged.part, target, error);
    if (error) {
        discard(staged);
        folderUnusable("could not keep a picture's bytes: " + error.message());
        return std::nullopt;
    }
    // The old entry, on disk or held, is forgotten only after the rename succeeds. The new file
    // already took its name, so unindex is used rather than drop, which would delete that file.
    unindex(plan.name);
    dropHeld(plan.name);
    unusableLogged_ = false;
    error.clear();
    const auto bytes = fs::file_size(target, error);
    order_.push_back(Entry{plan.name, error ? 0 : bytes, staged.decodeNeeds});
    index_[plan.name] = std::prev(order_.end());
    total_ += order_.back().bytes;
    // The new entry sits at the back and is spared. Older ones go from the front until the total
    // fits or only the new one is left.
    evict(plan.name);
    return Kept{target, {}, staged.decodeNeeds, order_.back().bytes};
}

void PictureFiles::discard(const Staged& staged) {
    if (staged.part.empty()) return;
    std::error_code ignored;
    fs::remove(staged.part, ignored);
}

std::vector<PictureFiles::Unwritten> PictureFiles::heldToWrite() {
    std::lock_guard lock(mutex_);
    std::vector<Unwritten> out;
    const auto where = folder();
    if (!where) return out;
    for (auto& held : heldOrder_) {
        // Each held picture is handed out once; later calls skip it until keepWritten clears the
        // flag after a failed write.
        if (std::exchange(held.writing, true)) continue;
        out.push_back({Plan{held.name, where, capacity_, reading_, session_}, held.bytes});
    }
    return out;
}

PictureFiles::Staged PictureFiles::stageHeld(const Plan& plan, const Bytes& bytes) {
    Staged staged;
    whileCustomerOf(plan, [&] {
        // A missing folder, or one that cannot be made, leaves Staged empty, so keepWritten goes
        // on holding the bytes.
        if (!plan.folder || !FileManager::defaultManager().createDirectory(*plan.folder, true)) return;
        const fs::path part = *plan.folder / (plan.name + ".part");
        std::error_code error;
        if (FileManager::defaultManager().write(bytes, part, false)) flush(part, error);
        else error = std::make_error_code(std::errc::io_error);
        if (error) {
            discard(Staged{.part = part});
            return;
        }
        staged.part = part;
    });
    return staged;
}

void PictureFiles::keepWritten(const Plan& plan, Staged staged) {
    std::lock_guard lock(mutex_);
    folder();
    const auto held = heldIndex_.find(plan.name);
    // A picture no longer held (kept, dropped or evicted since), or a plan made before a change,
    // has its .part file removed.
    if (reading_ != plan.reading || held == heldIndex_.end()) return discard(staged);
    if (staged.part.empty()) {
        held->second->writing = false;
        return;
    }
    // place moves the picture from memory onto disk, dropping the held copy once the file takes
    // its name.
    place(plan, staged);
}

std::optional<PictureFiles::Kept> PictureFiles::kept(const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto where = folder();
    const std::string name = sha256Hex(address);
    // Held bytes are looked for first, and a hit moves to the back of the held list as the newest.
    if (const auto held = heldIndex_.find(name); held != heldIndex_.end()) {
        heldOrder_.splice(heldOrder_.end(), heldOrder_, held->second);
        return Kept{{}, held->second->bytes};
    }
    if (!where) return std::nullopt;
    const auto entry = index_.find(name);
    if (entry == index_.end()) return std::nullopt;
    // A kept file becomes the most recently used.
    order_.splice(order_.end(), order_, entry->second);
    const fs::path path = *where / name;
    // Its use is kept on the file too, so that the next run knows which go first. A folder that cannot be
    // written (read-only) can still be read: only a file gone meanwhile is dropped.
    std::error_code error;
    fs::last_write_time(path, fs::file_time_type::clock::now(), error);
    if (error == std::errc::no_such_file_or_directory) {
        drop(name);
        return std::nullopt;
    }
    return Kept{path, {}, entry->second->decodeNeeds, entry->second->bytes};
}

// Only a file entry records its decode needs. Held bytes have none, and an address that is not
// kept is ignored.
void PictureFiles::noteDecodeNeeds(const std::string& address, std::uint64_t needs) {
    std::lock_guard lock(mutex_);
    if (const auto entry = index_.find(sha256Hex(address)); entry != index_.end())
        entry->second->decodeNeeds = needs;
}

void PictureFiles::forget(const std::string& address) {
    std::lock_guard lock(mutex_);
    // folder() runs first, so the name is dropped from the folder now in use.
    folder();
    const std::string name = sha256Hex(address);
    drop(name);
    dropHeld(name);
}

void PictureFiles::forgetAll() {
    std::lock_guard lock(mutex_);
    clear();
    unusableLogged_ = false;
    // Nothing on disk is removed here. The lists go, and the next folder() call rebuilds them from
    // the files it finds.
    ++reading_;
    // Read again when next used, in the next customer's session.
    folder_.reset();
    session_.reset();
}

void PictureFiles::clear() {
    order_.clear();
    index_.clear();
    total_ = 0;
    heldOrder_.clear();
    heldIndex_.clear();
    heldTotal_ = 0;
}

std::uint64_t PictureFiles::memoryBytes() const {
    std::lock_guard lock(mutex_);
    return heldTotal_;
}

std::uint64_t PictureFiles::totalBytes() const {
    std::lock_guard lock(mutex_);
    return total_;
}

std::size_t PictureFiles::count() const {
    std::lock_guard lock(mutex_);
    return order_.size();
}

void PictureFiles::evict(const std::string& spare) {
    while (total_ > capacity_ && !order_.empty() && order_.front().name != spare)
        drop(order_.front().name);
}

void PictureFiles::unindex(const std::string& name) {
    const auto entry = index_.find(name);
    if (entry == index_.end()) return;
    total_ -= entry->second->bytes;
    order_.erase(entry->second);
    index_.erase(entry);
}

void PictureFiles::drop(std::string name) {
    unindex(name);
    if (!folder_) return;
    std::error_code ignored;
    fs::remove(*folder_ / name, ignored);
}

std::optional<PictureFiles::Kept> PictureFiles::hold(const std::string& name,
                                                     std::shared_ptr<const Bytes> bytes) {
    dropHeld(name);
    // Bytes over the memory bound leave nothing held, and the earlier held copy is already gone.
    if (bytes->size() > std::min(capacity_, memoryCapacityBytes)) return std::nullopt;
    heldTotal_ += bytes->size();
    heldOrder_.push_back(Held{name, bytes});
    heldIndex_[name] = std::prev(heldOrder_.end());
    evictHeld(name);
    return Kept{{}, std::move(bytes)};
}

void PictureFiles::evictHeld(const std::string& spare) {
    const std::uint64_t bound = std::min(capacity_, memoryCapacityBytes);
    while (heldTotal_ > bound && !heldOrder_.empty() && heldOrder_.front().name != spare)
        dropHeld(heldOrder_.front().name);
}

void PictureFiles::dropHeld(std::string name) {
    const auto entry = heldIndex_.find(name);
    if (entry == heldIndex_.end()) return;
    heldTotal_ -= entry->second->bytes->size();
    heldOrder_.erase(entry->second);
    heldIndex_.erase(entry);
}

void PictureFiles::folderUnusable(const std::string& why) {
    // Said once, not for every picture, until a picture is kept in the folder again.
    if (std::exchange(unusableLogged_, true)) return;
    Log::print(why);
}

} // namespace zorvane
