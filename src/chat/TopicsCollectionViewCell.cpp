/*
 * Binds the cell's two outlets by their nib names, then styles the chip once the nib has woken it:
 * clipped to its bounds, every corner rounded to radius 10.
 */
#include "chat/TopicsCollectionViewCell.h"

#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "toolkit/ColorPalette.h"

namespace zorvane {

TopicsCollectionViewCell::TopicsCollectionViewCell() {
    registerOutlet("lblTopicName", lblTopicName);
    registerOutlet("uiCvMain", uiCvMain);
}

void TopicsCollectionViewCell::awakeFromNib() {
    CollectionViewCell::awakeFromNib();
    auto chip = uiCvMain.lock();
    // An outlet the nib left unconnected leaves the chip unstyled.
    if (!chip) return;
    chip->setClipsToBounds(true);
    chip->layer().setCornerRadius(10.0);
    chip->layer().setMaskedCorners(Layer::allCorners);
    chip->setBackgroundColor(ColorPalette::bgMessage());
}

} // namespace zorvane
