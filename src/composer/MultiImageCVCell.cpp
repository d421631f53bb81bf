/*
 * Shows a picked picture in a preview page. A copy already kept at the shown size appears at once;
 * otherwise the cell empties and asks the cache to decode one in its turn. A display counter,
 * raised by each showImage and by reuse, lets a late decode see that it was overtaken, so it
 * neither shows its picture nor keeps its turn.
 */
#include "composer/MultiImageCVCell.h"

#include "platform/media/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

#include <cmath>
#include <utility>

namespace zorvane {

MultiImageCVCell::MultiImageCVCell() { registerOutlet("imagePreview", imagePreview); }

void MultiImageCVCell::showImage(SharedText base64, std::shared_ptr<const CustomerSession> session) {
    // Raised first, so a decode still under way for this cell sees a different count and drops its
    // result.
    const auto display = ++displays_;
    const auto shown = shownPixels();
    auto view = imagePreview.lock();
    if (auto kept = Cache::localPicture(std::string(pictureKey), base64, shown)) {
        if (view) view->setImage(std::move(kept));
        return;
    }
    // Emptied before the decode, so the previous file's picture is not shown in the meantime.
    if (view) view->setImage(nullptr);
    if (!session || session->hasEnded()) return;
    auto weak = std::weak_ptr<MultiImageCVCell>(std::static_pointer_cast<MultiImageCVCell>(shared_from_this()));
    Cache::decodeLocalPicture(
        std::string(pictureKey), base64, shown,
        [weak, display](std::shared_ptr<const Image> image) {
            auto cell = weak.lock();
            // A decode started for display 3 is ignored once the cell has moved on to display 4.
            if (!cell || cell->displays_ != display) return;
            if (auto view = cell->imagePreview.lock())
                view->setImage(image ? std::move(image) : std::make_shared<const Image>());
        },
        [weak, display, session] {
            auto cell = weak.lock();
            // False lets the cache give up a decode whose cell is gone, reused or overtaken, or
            // whose session has ended.
            return cell && cell->displays_ == display && !session->hasEnded();
        });
}

// Width in pixels is screen points times scale, rounded up: a 390-point screen at scale 3 gives
// 1170.
Cache::PixelSize MultiImageCVCell::shownPixels() {
    // One pixel high: the copy covers it whatever the photo's shape, so its height follows from its width.
    return {static_cast<std::uint32_t>(std::ceil(Screen::main().bounds().width() * Screen::main().scale())),
            1};
}

void MultiImageCVCell::prepareForReuse() {
    CollectionViewCell::prepareForReuse();
    // The next file's picture, not this one's, is what the cell will show.
    ++displays_;
    if (auto view = imagePreview.lock()) view->setImage(nullptr);
}

} // namespace zorvane
