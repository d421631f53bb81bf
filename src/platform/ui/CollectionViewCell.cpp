/*
 * Exposes reuseIdentifier and isSelected as named properties through the same setters the code
 * uses, builds the content view lazily and counts reuses.
 */
#include "platform/ui/CollectionViewCell.h"

namespace zorvane {

CollectionViewCell::CollectionViewCell() {
    registerProperty<std::string>("reuseIdentifier", [this] { return reuseIdentifier(); },
                                  [this](std::string v) { setReuseIdentifier(std::move(v)); });
    registerProperty<bool>("isSelected", [this] { return isSelected(); }, [this](bool v) { setSelected(v); });
}

std::shared_ptr<View> CollectionViewCell::contentView() {
    if (!contentView_) {
        // It takes the cell's size at its first call and then follows the cell through
        // autoresizing.
        contentView_ = std::make_shared<View>(Rect{{0, 0}, bounds().size});
        contentView_->setAutoresizingMask(flexibleWidth | flexibleHeight);
        addSubview(contentView_);
    }
    return contentView_;
}

void CollectionViewCell::prepareForReuse() {
    ++reuseCount_;
    // Clears the highlight but leaves the selection as it was.
    highlighted_ = false;
}

} // namespace zorvane
