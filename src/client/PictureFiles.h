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
#include <vector>

namespace zorvane {

class CustomerSession;

// The bytes of downloaded pictures, kept as files in the widget's caches folder, so that a picture whose
// decode was given up, or whose decoded copies were pushed out of memory, is decoded again from them instead
// of being fetched again. Bounded by bytes (a setting of its own), the least recently used going first; a
// file is named by a digest of its address, never by the address (an address may hold a token). Without a
// usable folder (none, not a folder, not writable) the bytes are held in memory instead, within the same
// bound and never more than `memoryCapacityBytes`, and that the folder cannot be used is logged once; what a
// folder that cannot be written holds is still read. The
// folder goes with the customer's other files at log-out; what is kept, in files or in memory, is then
// forgotten here too. Safe from any thread; meant for the main loop, but for `stage` and `stageHeld`.
class PictureFiles {
  public:
    static PictureFiles& shared();

    // 256 MiB unless the host sets another: some seventy phone photos.
    static constexpr std::uint64_t defaultCapacityBytes = 256ull * 1024 * 1024;
    // The most bytes held in memory when no folder can keep them.
    static constexpr std::uint64_t memoryCapacityBytes = 64ull * 1024 * 1024;
    std::uint64_t capacityBytes() const;
    // What memory holds at most: the bound, never more than `memoryCapacityBytes`.
    std::uint64_t memoryBoundBytes() const;
    // The oldest files go at once when the bound shrinks.
    void setCapacityBytes(std::uint64_t bytes);

    // Where an address's bytes are kept: a file, or, without a usable folder, memory (held here only while
    // they are kept: whoever decodes them later finds them gone once they were pushed out).
    struct Kept {
        std::filesystem::path file;
        std::weak_ptr<const Bytes> bytes;
        // Of a file: what decoding it needs, once its header was read (none before), and its size.
        std::optional<std::uint64_t> decodeNeeds;
        std::uint64_t fileBytes = 0;
    };
    // Keeping a download takes three steps, so that the disk's work (a flush, a copy, a read) is never done
    // on the main loop. `plan` (main loop) says where the address's bytes would go. `stage` (any thread, a
    // worker's) flushes the download and moves it into the folder under a name the folder's reading removes,
    // or copies it there and flushes the copy; without a usable folder for it, or when it is larger than the
    // bound, it reads the download into memory instead. `keep` (main loop) puts a staged file in its place or
    // holds the bytes read, the least recently used going to make room; none when they cannot be kept (larger
    // than the bound, unreadable, or the folder changed hands meanwhile: a staged file then goes). `discard`
    // removes what a stage left that is not to be kept (its customer logged out meanwhile). A stage whose
    // customer logged out does nothing: their folder is not made again.
    struct Plan {
        std::string name;
        std::optional<std::filesystem::path> folder; // none: no documents directory, held in memory
        std::uint64_t capacity = 0;
        std::uint64_t reading = 0; // which reading of the folder it was made for
        std::shared_ptr<CustomerSession> session; // whose folder it is
    };
    struct Staged {
        std::filesystem::path part;         // in the folder, flushed; empty when not staged there
        std::shared_ptr<const Bytes> bytes; // read instead of staged; none when unreadable
        std::string trouble;                // why the folder could not take it
        std::optional<std::uint64_t> decodeNeeds; // of the staged file, when its header was read
    };
    Plan plan(const std::string& address);
    static Staged stage(const Plan& plan, const std::filesystem::path& download);
    std::optional<Kept> keep(const Plan& plan, Staged staged);
    static void discard(const Staged& staged);

    // Bytes held in memory for want of a usable folder go to the folder once a picture could be kept there
    // again, in the same three steps: `heldToWrite` (main loop) hands each of them out once (until its
    // writing ends), `stageHeld` (a worker) writes and flushes them under a name the folder's reading
    // removes, and `keepWritten` (main loop) puts them in their place, where memory holds them no more. Bytes
    // that could not be written stay held, to be written another time; those forgotten meanwhile go.
    struct Unwritten {
        Plan plan;
        std::shared_ptr<const Bytes> bytes;
    };
    std::vector<Unwritten> heldToWrite();
    static Staged stageHeld(const Plan& plan, const Bytes& bytes);
    void keepWritten(const Plan& plan, Staged staged);
    // What decoding the address's kept file needs, read from its header: remembered with the file, so that
    // the header is read once.
    void noteDecodeNeeds(const std::string& address, std::uint64_t needs);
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
        std::optional<std::uint64_t> decodeNeeds;
    };
    // The folder for now, with what it holds read again when the documents directory changed or the customer
    // logged out since it was last read; none without a documents directory.
    std::optional<std::filesystem::path> folder();
    static Staged stageNow(const Plan& plan, const std::filesystem::path& download);
    void clear(); // what is known of kept bytes, not the files
    void evict(const std::string& spare);
    void drop(std::string name); // by value: it may name the entry it erases
    void unindex(const std::string& name); // what is known of a file, not the file
    // Puts a staged file in its place in the folder; none when it cannot be (a staged file then goes).
    std::optional<Kept> place(const Plan& plan, const Staged& staged);
    std::optional<Kept> hold(const std::string& name, std::shared_ptr<const Bytes> bytes);
    void evictHeld(const std::string& spare);
    void dropHeld(std::string name); // by value, as drop
    void folderUnusable(const std::string& why);

    mutable std::mutex mutex_;
    std::uint64_t capacity_ = defaultCapacityBytes;
    std::optional<std::filesystem::path> folder_;
    std::shared_ptr<CustomerSession> session_;
    std::uint64_t reading_ = 0; // counts the folder's readings and log-outs: a plan made before one is stale
    std::uint64_t total_ = 0;
    std::list<Entry> order_; // least recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;

    struct Held {
        std::string name;
        std::shared_ptr<const Bytes> bytes;
        bool writing = false; // handed out to be written to the folder
    };
    std::uint64_t heldTotal_ = 0;
    std::list<Held> heldOrder_; // least recently used first
    std::unordered_map<std::string, std::list<Held>::iterator> heldIndex_;
    bool unusableLogged_ = false;
};

} // namespace zorvane
