/*
 * Turns GIF bytes into one animated image; the bytes come from a bundle file, a data asset, a file
 * URL or memory. Each reader gets the bytes and makes an image source. animatedImageWithSource
 * then collects every frame with its delay. animatedImage drops frames that did not decode,
 * converts delays to whole milliseconds and repeats each frame delay / gcd times, so the platform
 * can play the list at one constant rate over the summed duration. loadGif and loadGifAsset run
 * the readers on a worker queue and hand the result to the view on the main queue.
 */
#include "toolkit/GifImage.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/media/Image.h"
#include "platform/media/ImageSource.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/ui/ImageView.h"

#include <cmath>
#include <numeric>

namespace zorvane {
namespace {

// Every failure goes through here, so each failed read prints exactly one tagged line.
void report(const std::string& text) { Log::print("GifImage: " + text); }

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Large enough for any GIF (at most 655.35 s per frame), small enough that a sum of frames cannot overflow.
constexpr double maxMilliseconds = 1e12;

} // namespace

std::shared_ptr<const Image> GifImage::gif(std::string_view name) {
    auto url = Bundle::main().url(name, "gif");
    if (!url) {
        report("This image named " + quoted(name) + " does not exist");
        return nullptr;
    }
    auto bytes = FileManager::defaultManager().contents(url->path());
    if (!bytes) {
        report("Cannot turn image named " + quoted(name) + " into NSData");
        return nullptr;
    }
    return gif(std::span<const std::uint8_t>(*bytes));
}

std::shared_ptr<const Image> GifImage::gifAsset(std::string_view asset) {
    auto bytes = Bundle::main().dataAsset(asset);
    if (!bytes) {
        report("Cannot turn image named " + quoted(asset) + " into NSDataAsset");
        return nullptr;
    }
    return gif(std::span<const std::uint8_t>(*bytes));
}

std::shared_ptr<const Image> GifImage::gifURL(std::string_view text) {
    auto url = URL::make(text);
    if (!url) {
        report("This image named " + quoted(text) + " does not exist");
        return nullptr;
    }
    // A remote read would block the main loop that delivers it; only files are read here.
    std::optional<Bytes> bytes;
    // A non-file URL leaves the bytes empty, so it ends in the same report as a file that cannot
    // be read.
    if (url->isFileURL()) bytes = FileManager::defaultManager().contents(url->path());
    if (!bytes) {
        report("Cannot turn image named " + quoted(text) + " into NSData");
        return nullptr;
    }
    return gif(std::span<const std::uint8_t>(*bytes));
}

std::shared_ptr<const Image> GifImage::gif(std::span<const std::uint8_t> data) {
    auto source = ImageSource::make(data);
    if (!source) {
        report("Source for the image does not exist");
        return nullptr;
    }
    return animatedImageWithSource(*source);
}

std::shared_ptr<const Image> GifImage::animatedImageWithSource(const ImageSource& source) {
    std::vector<Frame> frames;
    const std::size_t count = source.count();
    frames.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        frames.push_back({source.imageAt(i), delayForImageAtIndex(i, source)});
    return animatedImage(frames);
}

std::shared_ptr<const Image> GifImage::animatedImage(const std::vector<Frame>& frames) {
    std::vector<std::shared_ptr<const Image>> images;
    std::vector<std::int64_t> delays;
    for (const auto& frame : frames) {
        if (!frame.image) continue; // its delay goes with it, so later frames keep theirs
        images.push_back(frame.image);
        delays.push_back(milliseconds(frame.delay));
    }
    // This also covers a source with zero frames.
    if (images.empty()) return nullptr;

    const std::int64_t total = std::accumulate(delays.begin(), delays.end(), std::int64_t{0});
    // Every delay is at least 1 ms, so the divisor is at least 1 and the division below is safe.
    // For example, delays of 100, 50 and 150 ms give a gcd of 50, so the frames repeat 2, 1 and 3
    // times: 6 entries of 50 ms each.
    const std::int64_t divisor = gcdForArray(delays);
    std::vector<std::shared_ptr<const Image>> list;
    for (std::size_t i = 0; i < images.size(); ++i)
        list.insert(list.end(), static_cast<std::size_t>(delays[i] / divisor), images[i]); // shared, not copied
    // The duration is the summed milliseconds in seconds, 0.3 s in the example above, which keeps
    // each list entry on screen for divisor milliseconds.
    return Image::animated(std::move(list), static_cast<double>(total) / 1000.0);
}

double GifImage::delayForImageAtIndex(std::size_t index, const ImageSource& source) {
    return delayForProperties(source.propertiesAt(index));
}

double GifImage::delayForProperties(const std::optional<GIFProperties>& properties) {
    if (!properties) return defaultDelay;
    std::optional<double> value = properties->unclampedDelay;
    // The clamped delay is used when the unclamped one is missing or exactly zero.
    if (!value || *value == 0) value = properties->clampedDelay;
    // A negative value, or one missing in both fields, falls through to the default.
    if (value && *value > 0) return *value; // no lower clamp: 0.02 s stays 0.02 s
    return defaultDelay;
}

std::int64_t GifImage::milliseconds(double delay) {
    // Truncation drops fractions of a millisecond: 0.0159 s gives 15 ms. A NaN fails the `ms >= 1`
    // test and an infinity exceeds the maximum, so both get the default.
    const double ms = std::trunc(delay * 1000.0);
    if (!(ms >= 1) || ms > maxMilliseconds) return static_cast<std::int64_t>(defaultDelay * 1000.0);
    return static_cast<std::int64_t>(ms);
}

std::int64_t GifImage::gcdForPair(std::optional<std::int64_t> first, std::optional<std::int64_t> second) {
    // If both values are absent the result is 0; if one is absent the result is the other.
    if (!first || !second) return second ? *second : first ? *first : 0;
    std::int64_t a = *first, b = *second;
    // Euclid's algorithm with a ≥ b. For example, gcd(150, 100) has remainder 50, then 100 % 50 =
    // 0, giving 50.
    if (a < b) std::swap(a, b);
    while (b != 0) { // gcd(a, 0) is a; never a remainder by zero
        const std::int64_t rest = a % b;
        if (rest == 0) return b;
        a = b;
        b = rest;
    }
    return a;
}

std::int64_t GifImage::gcdForArray(const std::vector<std::int64_t>& values) {
    if (values.empty()) return 1;
    // Starting from the first value makes the first step gcd(v0, v0) = v0, so a single-element
    // list returns that element.
    std::int64_t running = values.front();
    for (const auto value : values)
        running = gcdForPair(value, running);
    return running;
}

void GifImage::loadGif(const std::shared_ptr<ImageView>& view, std::string name) {
    // The closure holds the view's shared_ptr and owns the moved name, so neither depends on the
    // caller after this returns.
    DispatchQueue::global().async([view, name = std::move(name)] {
        auto image = gif(name);
        DispatchQueue::main().async([view, image] { view->setImage(image); });
    });
}

void GifImage::loadGifAsset(const std::shared_ptr<ImageView>& view, std::string asset) {
    // Works like loadGif, but reads through gifAsset.
    DispatchQueue::global().async([view, asset = std::move(asset)] {
        auto image = gifAsset(asset);
        DispatchQueue::main().async([view, image] { view->setImage(image); });
    });
}

} // namespace zorvane
