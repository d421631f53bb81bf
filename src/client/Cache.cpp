#include "client/Cache.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/media/Image.h"
#include "platform/net/URLSession.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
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

// Downscaled copies of pictures too large for the cache: small, so many fit, and never evicted by the
// cache's full-size pictures.
Cache& downscaledCopies() {
    static Cache copies(Cache::downscaledCapacityBytes);
    return copies;
}

// The picture cell's image view, in points (the cell's interface file).
constexpr double cellPictureWidth = 210;
constexpr double cellPictureHeight = 160;

// On a worker: the picture the bytes hold, downscaled when the cache could not keep it whole.
struct CellPicture {
    std::shared_ptr<const Image> image;
    bool downscaled = false;
};
CellPicture decodeForCell(const Bytes& bytes, Cache::PixelSize shown) {
    auto image = Image::decode(bytes);
    if (!image || bytesOf(*image) <= Cache::shared().capacityBytes()) return {image, false};
    auto copy = Cache::downscaledToCover(image, shown);
    return {copy, copy != image};
}

// Main loop only. A picture larger than the cache takes its whole decoded size while it decodes, however
// small it is kept after: such decodes take turns, so a screen of them costs about one picture's memory at a
// time.
constexpr std::size_t largeDecodesAtOnce = 1;
struct LargeDecodeTurn;
struct LargeDecodes {
    std::size_t running = 0;
    std::deque<std::function<void(std::shared_ptr<LargeDecodeTurn>)>> waiting;
};

LargeDecodes& largeDecodes() {
    static auto* decodes = new LargeDecodes;
    return *decodes;
}

void startWaitingLargeDecodes();

// A large decode's turn, given back on the main loop once the last copy of it goes: after its picture is
// handed out, or when its job is dropped unrun, so that the pictures behind it are never held for good.
struct LargeDecodeTurn {
    LargeDecodeTurn() { ++largeDecodes().running; }
    ~LargeDecodeTurn() {
        DispatchQueue::main().async([] {
            --largeDecodes().running;
            startWaitingLargeDecodes();
        });
    }
    LargeDecodeTurn(const LargeDecodeTurn&) = delete;
    LargeDecodeTurn& operator=(const LargeDecodeTurn&) = delete;
};

void startWaitingLargeDecodes() {
    auto& decodes = largeDecodes();
    while (decodes.running < largeDecodesAtOnce && !decodes.waiting.empty()) {
        auto start = std::move(decodes.waiting.front());
        decodes.waiting.pop_front();
        start(std::make_shared<LargeDecodeTurn>());
    }
}

// A header that cannot be read says nothing of the size: such a picture takes its turn as a large one.
bool decodesLargerThanTheCache(const Bytes& bytes) {
    const auto pixels = Image::declaredPixels(bytes);
    return !pixels || *pixels > Cache::shared().capacityBytes() / 4;
}

} // namespace

std::size_t Cache::picturesAwaitingDecode() { return largeDecodes().waiting.size(); }

Cache::PixelSize Cache::cellPixels() {
    const double scale = Screen::main().scale();
    return PixelSize{static_cast<std::uint32_t>(std::ceil(cellPictureWidth * scale)),
                     static_cast<std::uint32_t>(std::ceil(cellPictureHeight * scale))};
}

std::shared_ptr<const Image> Cache::downscaledToCover(const std::shared_ptr<const Image>& image, PixelSize size) {
    if (!image || image->isEmpty() || size.width == 0 || size.height == 0) return image;
    const std::uint32_t width = image->pixelWidth(), height = image->pixelHeight();
    const double factor = std::max(static_cast<double>(size.width) / width, static_cast<double>(size.height) / height);
    if (factor >= 1) return image;
    const auto outWidth = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::ceil(width * factor)), 1, width);
    const auto outHeight = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::ceil(height * factor)), 1, height);
    const auto& in = image->pixels();
    Bytes out(static_cast<std::size_t>(outWidth) * outHeight * 4);
    // Each source row adds into the output row it falls in; then every sum is divided by its count.
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(outWidth) * 4);
    std::vector<std::uint32_t> columnOf(width);
    std::vector<std::uint64_t> columnCount(outWidth, 0);
    for (std::uint32_t x = 0; x < width; ++x) {
        columnOf[x] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * outWidth / width);
        ++columnCount[columnOf[x]];
    }
    std::uint32_t y = 0;
    for (std::uint32_t outY = 0; outY < outHeight; ++outY) {
        const auto rowEnd = static_cast<std::uint32_t>(static_cast<std::uint64_t>(outY + 1) * height / outHeight);
        std::fill(sums.begin(), sums.end(), 0);
        std::uint64_t rows = 0;
        for (; y < rowEnd; ++y, ++rows) {
            const std::uint8_t* row = in.data() + static_cast<std::size_t>(y) * width * 4;
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint64_t* sum = &sums[static_cast<std::size_t>(columnOf[x]) * 4];
                for (int c = 0; c < 4; ++c) sum[c] += row[x * 4 + c];
            }
        }
        std::uint8_t* target = out.data() + static_cast<std::size_t>(outY) * outWidth * 4;
        for (std::uint32_t x = 0; x < outWidth; ++x) {
            const std::uint64_t count = std::max<std::uint64_t>(columnCount[x] * rows, 1);
            for (int c = 0; c < 4; ++c)
                target[x * 4 + c] = static_cast<std::uint8_t>((sums[static_cast<std::size_t>(x) * 4 + c] + count / 2) / count);
        }
    }
    auto scaled = Image::make(outWidth, outHeight, std::move(out), image->scale());
    return scaled ? scaled : image;
}

std::shared_ptr<const Image> Cache::picture(const std::string& address) {
    if (auto cached = shared().object(address)) return cached;
    return downscaledCopies().object(address);
}

std::uint64_t Cache::maximumPictureBytes() { return pictureLimit.load(); }
void Cache::setMaximumPictureBytes(std::uint64_t bytes) { pictureLimit.store(bytes); }

bool Cache::hasFailed(const std::string& address) { return pictureFetches().failed.contains(address); }

void Cache::fetch(const std::string& address, std::function<void(std::shared_ptr<const Image>)> completion,
                  std::optional<PixelSize> shownPixels) {
    auto& fetches = pictureFetches();
    if (fetches.failed.contains(address)) {
        DispatchQueue::main().async([completion = std::move(completion)] { completion(nullptr); });
        return;
    }
    // Kept from an earlier fetch (a downscaled copy outlives the cache's eviction): not fetched again.
    if (auto kept = picture(address)) {
        DispatchQueue::main().async([completion = std::move(completion), kept] { completion(kept); });
        return;
    }
    auto [waiting, first] = fetches.running.try_emplace(address);
    waiting->second.push_back(std::move(completion));
    if (!first) return;
    // Pictures have a size limit of their own, so a few endless links cannot fill memory.
    URLSessionConfiguration configuration = URLSession::shared().configuration();
    configuration.limits.maximumBodySize = maximumPictureBytes();
    URLSession session(configuration);
    const PixelSize shown = shownPixels.value_or(cellPixels());
    auto task = session.dataTask(address, [address, shown](const std::optional<Bytes>& data,
                                                           const std::optional<HTTPURLResponse>& response,
                                                           const std::optional<Error>& error) {
        auto finish = [address](CellPicture picture, std::string finalUrl, std::string failure) {
            auto& fetches = pictureFetches();
            const auto& image = picture.image;
            if (image) {
                // Kept under the final URL and under the text asked for, so a redirected image is found again
                // by the same request. A downscaled copy is kept apart as well, where the cache's full-size
                // pictures cannot push it out.
                for (auto* store : {&shared(), picture.downscaled ? &downscaledCopies() : nullptr}) {
                    if (!store) continue;
                    store->setObject(image, finalUrl.empty() ? address : finalUrl);
                    store->setObject(image, address);
                }
            } else {
                fetches.failed.insert(address);
                // The address is left out: its query may hold a token.
                Log::print("A picture could not be loaded: " + failure);
            }
            auto node = fetches.running.extract(address);
            if (!node) return;
            for (auto& waiter : node.mapped()) waiter(image);
        };
        if (error || !data || !response) {
            return finish({}, {}, error ? error->message : response ? "the server answered " +
                                                                           std::to_string(response->statusCode) +
                                                                           " without a picture"
                                                                     : std::string("no reply"));
        }
        // Decoding a large picture takes long: off the main loop, which only stores and hands it out.
        auto decode = [bytes = *data, status = response->statusCode, finalUrl = response->url, shown,
                       finish](std::shared_ptr<LargeDecodeTurn> turn) mutable {
            DispatchQueue::global(DispatchQueue::Qos::userInitiated)
                .async([bytes = std::move(bytes), status, finalUrl, shown, finish, turn] {
                    auto picture = decodeForCell(bytes, shown);
                    DispatchQueue::main().async([picture = std::move(picture), status, finalUrl, finish, turn] {
                        const std::string failure =
                            picture.image ? std::string()
                                          : "the server answered " + std::to_string(status) + " without a picture";
                        finish(picture, finalUrl, failure);
                    });
                });
        };
        if (!decodesLargerThanTheCache(*data)) return decode(nullptr);
        largeDecodes().waiting.push_back(std::move(decode));
        startWaitingLargeDecodes();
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
    // Emptying the shared cache forgets the downscaled copies too: nothing of the pictures stays.
    if (this == &shared()) downscaledCopies().removeAllObjects();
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
    if (auto cached = picture(*forUrl)) return deliver(cached);
    DispatchQueue::main().async([requested = *forUrl, completion] { fetch(requested, completion); });
}

} // namespace zorvane
