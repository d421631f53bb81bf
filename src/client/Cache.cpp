#include "client/Cache.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/media/Image.h"
#include "platform/net/URLSession.h"
#include "platform/runloop/DispatchQueue.h"

#include <atomic>
#include <map>
#include <set>
#include <vector>

namespace zorvane {

namespace {

std::size_t bytesOf(const Image& image) {
    std::size_t bytes = static_cast<std::size_t>(image.pixelWidth()) * image.pixelHeight() * 4;
    for (const auto& frame : image.images()) {
        if (frame.get() != &image) bytes += static_cast<std::size_t>(frame->pixelWidth()) * frame->pixelHeight() * 4;
    }
    return bytes;
}

bool isWebURL(const std::string& text) {
    auto url = URL::make(text);
    return url && (url->scheme() == "http" || url->scheme() == "https");
}

// Main loop only.
struct PictureFetches {
    std::map<std::string, std::vector<std::function<void(std::shared_ptr<const Image>)>>> running;
    std::set<std::string> failed;
};

PictureFetches& pictureFetches() {
    static auto* fetches = new PictureFetches;
    return *fetches;
}

std::atomic<std::uint64_t> pictureLimit{20ull * 1024 * 1024};

} // namespace

std::uint64_t Cache::maximumPictureBytes() { return pictureLimit.load(); }
void Cache::setMaximumPictureBytes(std::uint64_t bytes) { pictureLimit.store(bytes); }

bool Cache::hasFailed(const std::string& address) { return pictureFetches().failed.contains(address); }

void Cache::fetch(const std::string& address, std::function<void(std::shared_ptr<const Image>)> completion) {
    auto& fetches = pictureFetches();
    if (fetches.failed.contains(address)) {
        DispatchQueue::main().async([completion = std::move(completion)] { completion(nullptr); });
        return;
    }
    auto [waiting, first] = fetches.running.try_emplace(address);
    waiting->second.push_back(std::move(completion));
    if (!first) return;
    // Pictures have a size limit of their own, so a few endless links cannot fill memory.
    URLSessionConfiguration configuration = URLSession::shared().configuration();
    configuration.limits.maximumBodySize = maximumPictureBytes();
    URLSession session(configuration);
    auto task = session.dataTask(address, [address](const std::optional<Bytes>& data,
                                                    const std::optional<HTTPURLResponse>& response,
                                                    const std::optional<Error>& error) {
        std::shared_ptr<const Image> image = data && response ? Image::decode(*data) : nullptr;
        auto& fetches = pictureFetches();
        if (image) {
            // Kept under the final URL and under the text asked for, so a redirected image is found again by
            // the same request.
            shared().setObject(image, response->url.empty() ? address : response->url);
            shared().setObject(image, address);
        } else {
            fetches.failed.insert(address);
            // The address is left out: its query may hold a token.
            Log::print("A picture could not be loaded: " +
                       (error ? error->message
                              : response ? "the server answered " + std::to_string(response->statusCode) +
                                               " without a picture"
                                         : std::string("no reply")));
        }
        auto node = fetches.running.extract(address);
        if (!node) return;
        for (auto& waiter : node.mapped()) waiter(image);
    });
    task->resume();
}

Cache& Cache::shared() {
    static Cache cache;
    return cache;
}

Cache::Cache(std::size_t capacityBytes) : capacity_(capacityBytes) {}

std::shared_ptr<const Image> Cache::object(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->image;
}

void Cache::setObject(std::shared_ptr<const Image> image, const std::string& key) {
    if (!image) return;
    const std::size_t bytes = bytesOf(*image);
    std::lock_guard lock(mutex_);
    if (auto it = index_.find(key); it != index_.end()) {
        total_ -= it->second->bytes;
        order_.erase(it->second);
        index_.erase(it);
    }
    if (bytes > capacity_) return; // one image larger than the whole cache is not kept
    order_.push_front(Entry{key, std::move(image), bytes});
    index_[key] = order_.begin();
    total_ += bytes;
    evict();
}

void Cache::removeAllObjects() {
    std::lock_guard lock(mutex_);
    order_.clear();
    index_.clear();
    total_ = 0;
}

std::size_t Cache::totalBytes() const {
    std::lock_guard lock(mutex_);
    return total_;
}

void Cache::evict() {
    while (total_ > capacity_ && !order_.empty()) {
        total_ -= order_.back().bytes;
        index_.erase(order_.back().key);
        order_.pop_back();
    }
}

void Cache::image(std::optional<std::string> forUrl, std::function<void(std::shared_ptr<const Image>)> completion) {
    auto deliver = [completion](std::shared_ptr<const Image> image) {
        DispatchQueue::main().async([completion, image] { completion(image); });
    };
    if (!forUrl || forUrl->empty() || !isWebURL(*forUrl)) return deliver(nullptr);
    if (auto cached = shared().object(*forUrl)) return deliver(cached);
    DispatchQueue::main().async([requested = *forUrl, completion] { fetch(requested, completion); });
}

} // namespace zorvane
