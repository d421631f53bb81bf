#include "PictureSize.h"

#include "cells/MessageCellParts.h"
#include "client/PictureFiles.h"
#include "platform/foundation/Base64.h"
#include "platform/media/Image.h"
#include "records/ConversationsByUUID.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zorvane::demo {
namespace {

// Enough for a header behind a camera's metadata.
constexpr std::size_t headerBytes = 256 * 1024;

std::optional<Cache::PixelSize> sizeOf(std::span<const std::uint8_t> head) {
    const auto size = Image::declaredSize(head);
    if (!size) return std::nullopt;
    return Cache::PixelSize{size->first, size->second};
}

Bytes fileStart(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes head(headerBytes);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return head;
}

size_t collectHead(char* data, size_t size, size_t count, void* out) {
    auto& head = *static_cast<Bytes*>(out);
    head.insert(head.end(), data, data + size * count);
    // Enough read: a server that ignores the range is not read to its end.
    return head.size() >= headerBytes ? 0 : size * count;
}

// What the asks share with the demo's loop: the answers so far, and whether the demo is ending.
struct Asks {
    std::mutex mutex;
    std::map<std::string, std::optional<Cache::PixelSize>> answered;
    std::atomic<bool> stopping{false};
};

int stopWhenEnding(void* asks, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const Asks*>(asks)->stopping ? 1 : 0;
}

// The start of the file at `address` (http or https), asked for by a range; empty when the server does not
// give it, or when the demo ends first.
Bytes remoteStart(const std::string& address, Asks& asks) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return {};
    Bytes head;
    const auto range = "0-" + std::to_string(headerBytes - 1);
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_RANGE, range.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collectHead);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &head);
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, stopWhenEnding);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &asks);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 2L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 5L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    const auto code = curl_easy_perform(curl.get());
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if ((code != CURLE_OK && code != CURLE_WRITE_ERROR) || (status != 200 && status != 206)) return {};
    return head;
}

// The server is asked on threads of the demo's own, never on its loop: a slow server would hold the whole demo
// (its screen, its commands, the widget) while it took its time. Used from the loop only.
class RemoteSizes {
  public:
    ~RemoteSizes() { stop(); }

    // The size the server gave for `address`; none while it is asked or when it did not say. Asked once.
    std::optional<Cache::PixelSize> size(const std::string& address) {
        {
            std::lock_guard lock(asks_->mutex);
            if (const auto found = asks_->answered.find(address); found != asks_->answered.end()) return found->second;
        }
        if (asks_->stopping || !asked_.insert(address).second) return std::nullopt;
        threads_.emplace_back([asks = asks_, address] {
            auto size = sizeOf(remoteStart(address, *asks));
            std::lock_guard lock(asks->mutex);
            asks->answered.emplace(address, size);
        });
        return std::nullopt;
    }

    void stop() {
        asks_->stopping = true;
        for (auto& thread : threads_) thread.join();
        threads_.clear();
    }

  private:
    std::shared_ptr<Asks> asks_ = std::make_shared<Asks>();
    std::set<std::string> asked_;
    std::vector<std::thread> threads_;
};

RemoteSizes& remoteSizes() {
    static RemoteSizes sizes;
    return sizes;
}

} // namespace

void stopAskingPictureSizes() { remoteSizes().stop(); }

std::optional<Cache::PixelSize> ownPictureSize(const ConversationsByUUID& row) {
    const auto* file = firstFile(row);
    if (!file || !file->url || file->url->empty()) return std::nullopt;
    const std::string& url = *file->url;
    if (file->isLocalFile.value_or(false)) {
        // The content itself, as base64 text: its start is enough.
        const auto head = Base64::decode(std::string_view(url).substr(0, std::min(url.size(), headerBytes / 3 * 4)));
        return head ? sizeOf(*head) : std::nullopt;
    }
    if (const auto kept = PictureFiles::shared().kept(url)) {
        // Kept in a file, or held in memory while no folder can keep them.
        if (!kept->file.empty()) {
            if (auto size = sizeOf(fileStart(kept->file))) return size;
        } else if (const auto bytes = kept->bytes.lock()) {
            if (auto size = sizeOf(Bytes(bytes->begin(), bytes->begin() + std::min(bytes->size(), headerBytes))))
                return size;
        }
    }
    // A screen is printed after every step: the server is asked once per address.
    return remoteSizes().size(url);
}

} // namespace zorvane::demo
