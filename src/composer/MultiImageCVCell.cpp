#include "composer/MultiImageCVCell.h"

#include "entry/UtilsClassChat.h"
#include "platform/media/Image.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/ui/ImageView.h"

#include <utility>

namespace zorvane {

MultiImageCVCell::MultiImageCVCell() { registerOutlet("imagePreview", imagePreview); }

void MultiImageCVCell::showImage(SharedText base64) {
    const auto display = ++displays_;
    if (auto view = imagePreview.lock()) view->setImage(nullptr);
    auto weak = std::weak_ptr<MultiImageCVCell>(std::static_pointer_cast<MultiImageCVCell>(shared_from_this()));
    DispatchQueue::global(DispatchQueue::Qos::userInitiated).async([weak, display, base64 = std::move(base64)] {
        auto image = UtilsClassChat::sheard().convertBase64StringToImage(base64);
        DispatchQueue::main().async([weak, display, image = std::move(image)] {
            auto cell = weak.lock();
            if (!cell || cell->displays_ != display) return;
            if (auto view = cell->imagePreview.lock()) view->setImage(image);
        });
    });
}

void MultiImageCVCell::prepareForReuse() {
    CollectionViewCell::prepareForReuse();
    // The next file's picture, not this one's, is what the cell will show.
    ++displays_;
    if (auto view = imagePreview.lock()) view->setImage(nullptr);
}

} // namespace zorvane
