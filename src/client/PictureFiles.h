#pragma once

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
// file is named by a digest of its address, never by the address (an address may hold a token). The folder
// goes with the customer's other files at log-out; what is kept is then forgotten here too. Safe from any
// thread; meant for the main loop.
class PictureFiles {
  public:
    static PictureFiles& shared();

    // 256 MiB unless the host sets another: some seventy phone photos.
    static constexpr std::uint64_t defaultCapacityBytes = 256ull * 1024 * 1024;
    std::uint64_t capacityBytes() const;
    // The oldest files go at once when the bound shrinks.
    void setCapacityBytes(std::uint64_t bytes);

    // Takes the downloaded file at `download` (moved, or copied when it cannot be moved) as the address's
    // bytes, the least recently used going to make room. The kept file, or none when it cannot be kept (no
    // documents directory, larger than the whole bound, a file error); the download is left where it was
    // then.
    std::optional<std::filesystem::path> keep(const std::string& address,
                                              const std::filesystem::path& download);
    // The address's kept file, now the most recently used; none when none is kept.
    std::optional<std::filesystem::path> file(const std::string& address);
    // Removes the address's file (its bytes went bad, or the picture failed).
    void forget(const std::string& address);

    std::uint64_t totalBytes() const;
    std::size_t count() const;

  private:
    struct Entry {
        std::string name;
        std::uint64_t bytes = 0;
    };
    // The folder for now, with what it holds read again when the documents directory changed or the customer
    // logged out since it was last read; none without a documents directory.
    std::optional<std::filesystem::path> folder();
    void evict(const std::string& spare);
    void drop(std::string name); // by value: it may name the entry it erases

    mutable std::mutex mutex_;
    std::uint64_t capacity_ = defaultCapacityBytes;
    std::optional<std::filesystem::path> folder_;
    std::shared_ptr<CustomerSession> session_;
    std::uint64_t total_ = 0;
    std::list<Entry> order_; // least recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

} // namespace zorvane
