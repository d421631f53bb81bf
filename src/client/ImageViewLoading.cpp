/*
 * Loads remote pictures into image views under a spinner, guarding each load with a generation
 * number attached to the view. beginImageLoad raises the number and returns a check that holds
 * only while the view lives and the number is unchanged. stopImageLoad raises it again to
 * supersede a load. setImage tries the address, the cache and past failures in turn before
 * fetching, and hands the check along with the fetch.
 */
#include "client/ImageViewLoading.h"

#include "client/Cache.h"
#include "platform/foundation/URL.h"
#include "platform/media/Image.h"
#include "platform/net/URLSession.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

#include <cmath>
#include <cstdint>

namespace zorvane {

namespace {

constexpr const char* loadKey = "imageLoadGeneration";

// The widget's primary colour, the spinner's tint.
constexpr Color primary{187.0 / 255.0, 24.0 / 255.0, 35.0 / 255.0, 1.0};

// Adds one to the view's generation, so every check made from an earlier value now answers false.
// A view's first load gets 1.
std::uint64_t nextGeneration(ImageView& view) {
    const auto* current = view.attachedAs<std::uint64_t>(loadKey);
    const std::uint64_t next = (current ? *current : 0) + 1;
    view.setAttached(loadKey, next);
    return next;
}

bool isCurrent(const ImageView& view, std::uint64_t generation) {
    const auto* current = view.attachedAs<std::uint64_t>(loadKey);
    return current && *current == generation;
}

} // namespace

// Made once and shared, so every caller gets the same 48 by 48 tile: 9216 bytes, with every
// channel, alpha included, set to 0xD8.
std::shared_ptr<const Image> failedPicture() {
    // A plain light grey tile: the picture's place, visibly without it.
    static const std::shared_ptr<const Image> tile = [] {
        constexpr std::uint32_t side = 48;
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * 4, 0xD8);
        return std::shared_ptr<const Image>(Image::make(side, side, std::move(rgba)));
    }();
    return tile;
}

void stopActivity(View& image) {
    const auto subviews = image.subviews(); // removal changes the list
    for (const auto& subview : subviews) {
        if (subview->tag() == imageLoadingSpinnerTag) subview->removeFromSuperview();
    }
}

std::function<bool()> beginImageLoad(ImageView& imageView, std::function<bool()> loadsWhile) {
    const std::uint64_t generation = nextGeneration(imageView);
    auto spinner = std::make_shared<ActivityIndicator>();
    spinner->setTag(imageLoadingSpinnerTag);
    const Rect frame = imageView.frame();
    const double w = frame.size.width, h = frame.size.height;
    // The spinner is a third of the view on each side and centred in it: a 90 by 60 view gets a 30
    // by 20 spinner at (30, 20).
    spinner->setFrame(Rect{Point{w / 2 - (w / 3) * 0.5, h / 2 - (h / 3) * 0.5}, Size{w / 3, h / 3}});
    spinner->setTintColor(primary);
    imageView.addSubview(spinner);
    spinner->startAnimating();
    // The check holds the view weakly, so a pending load keeps no dead cell alive. loadsWhile is
    // asked last, only once the view is alive and current.
    return [weakView = std::weak_ptr<View>(imageView.shared_from_this()), generation,
            loadsWhile = std::move(loadsWhile)] {
        auto view = std::static_pointer_cast<ImageView>(weakView.lock());
        return view && isCurrent(*view, generation) && (!loadsWhile || loadsWhile());
    };
}

void stopImageLoad(ImageView& imageView) {
    nextGeneration(imageView);
    stopActivity(imageView);
}

void setImage(ImageView& imageView, std::optional<std::string> with, std::shared_ptr<const Image> placeHolder,
              std::optional<Cache::PixelSize> keptAt, std::function<bool()> loadsWhile) {
    auto current = beginImageLoad(imageView, std::move(loadsWhile));
    auto url = with ? URL::make(*with) : std::nullopt;
    // A missing address, or one with any scheme but http or https, sets the placeholder as given,
    // even an empty one.
    if (!url || !(url->scheme() == "http" || url->scheme() == "https")) {
        imageView.setImage(placeHolder);
        stopActivity(imageView);
        return;
    }
    if (auto cached = keptAt ? Cache::picture(*with, *keptAt) : Cache::picture(*with)) {
        stopActivity(imageView);
        imageView.setImage(cached);
        return;
    }
    if (Cache::hasFailed(*with)) {
        stopActivity(imageView);
        imageView.setImage(placeHolder ? placeHolder : failedPicture());
        return;
    }
    // When nothing is at hand and the load is no longer wanted, nothing is fetched. The spinner
    // goes and the image shown stays as it was.
    if (!current()) {
        stopActivity(imageView);
        return;
    }
    std::weak_ptr<View> weakView = imageView.shared_from_this();
    // What the view shows, in pixels: a picture too large to keep whole is kept at this size.
    std::optional<Cache::PixelSize> shown = keptAt;
    const Rect frame = imageView.frame();
    // Without keptAt, the size is the frame in pixels, rounded up: 100.5 points at scale 2 gives
    // 201. A frame under one point on either side leaves the size unset.
    if (!shown && frame.size.width >= 1 && frame.size.height >= 1) {
        const double scale = Screen::main().scale();
        shown = Cache::PixelSize{static_cast<std::uint32_t>(std::ceil(frame.size.width * scale)),
                                 static_cast<std::uint32_t>(std::ceil(frame.size.height * scale))};
    }
    Cache::fetch(
        *with,
        [weakView, current, placeHolder](std::shared_ptr<const Image> image) {
            auto view = std::static_pointer_cast<ImageView>(weakView.lock());
            // A gone view, or one a later load has taken over, gets nothing from this reply. A
            // null image falls back to the placeholder, then to the failed tile.
            if (!view || !current()) return;
            stopActivity(*view);
            view->setImage(image ? image : placeHolder ? placeHolder : failedPicture());
        },
        Cache::Request{shown, keptAt.has_value(), current});
}

} // namespace zorvane
