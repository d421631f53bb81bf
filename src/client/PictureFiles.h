#pragma once

#include "platform/foundation/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace zorvane {

class CustomerSession;

// The bytes of downloaded pictures, kept as files in the widget's caches folder, so that a picture whose
// decode was given up, or whose decoded copies were pushed out of memory, is decoded again from them instead
// of being fetched again. Bounded by bytes (a setting of its own), the least recently used going first; a
// file is named by a digest of its address, never by the address (an address may hold a token). Without a
// usable folder (none, not a folder, not writable) the bytes are held in memory instead, within the same
// bound and never more than `memoryCapacityBytes`, and that the folder cannot be used is logged once. The
// folder goes with the customer's other files at log-out; what is kept, in files or in memory, is then
// forgotten here too. Safe from any thread; meant for the main loop.
class PictureFiles {
  public:
    static PictureFiles& shared();

    // 256 MiB unless the host sets another: some seventy phone photos.
    static constexpr std::uint64_t defaultCapacityBytes = 256ull * 1024 * 1024;
    // The most bytes held in memory when no folder can keep them.
    static constexpr std::uint64_t memoryCapacityBytes = 64ull * 1024 * 1024;
    std::uint64_t capacityBytes() const;
    // The oldest files go at once when the bound shrinks.
    void setCapacityBytes(std::uint64_t bytes);

    // Where an address's bytes are kept: a file, or, without a usable folder, memory (held here only while
    // they are kept: whoever decodes them later finds them gone once they were pushed out).
    struct Kept {
        std::filesystem::path file;
        std::weak_ptr<const Bytes> bytes;
    };
    // Takes the downloaded file at `download` (flushed, then moved, or copied when it cannot be moved) as
    // the address's bytes, the least recently used going to make room. None when they cannot be kept at all
    // (larger than the bound, the download unreadable); the download is left where it was.
    std::optional<Kept> keep(const std::string& address, const std::filesystem::path& download);
    // The address's kept bytes, now the most recently used; none when none are kept.
    std::optional<Kept> kept(const std::string& address);
    // Removes the address's bytes (they went bad, or the picture failed).
    void forget(const std::string& address);
    // Log-out: every address's bytes are forgotten; those held in memory go now.
    void forgetAll();

    // Of the files.
    std::uint64_t totalBytes() const;
    std::size_t count() const;
    // Of the bytes held in memory.
    std::uint64_t memoryBytes() const;

  private:
    struct Entry {
        std::string name;
        std::uint64_t bytes = 0;
    };
    // The folder for now, with what it holds read again when the documents directory changed or the customer
    // logged out since it was last read; none without a documents directory.
    std::optional<std::filesystem::path> folder();
    void clear(); // what is known of kept bytes, not the files
    void evict(const std::string& spare);
    void drop(std::string name); // by value: it may name the entry it erases
    std::optional<Kept> hold(const std::string& name, const std::filesystem::path& download);
    void evictHeld(const std::string& spare);
    void dropHeld(std::string name); // by value, as drop
    void folderUnusable(const std::string& why);

    mutable std::mutex mutex_;
    std::uint64_t capacity_ = defaultCapacityBytes;
    std::optional<std::filesystem::path> folder_;
    std::shared_ptr<CustomerSession> session_;
    std::uint64_t total_ = 0;
    std::list<Entry> order_; // least recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;

    struct Held {
        std::string name;
        std::shared_ptr<const Bytes> bytes;
    };
    std::uint64_t heldTotal_ = 0;
    std::list<Held> heldOrder_; // least recently used first
    std::unordered_map<std::string, std::list<Held>::iterator> heldIndex_;
    bool unusableLogged_ = false;
};

} // namespace zorvane
