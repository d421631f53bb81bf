/*
 * Picture cell for an image an agent sent. The constructor binds the nib's outlets by key. `fill`
 * shows the picture, caption, time and download overlay, with no failure or delivery controls. The
 * container's look is applied in `setSelected` rather than at wake-up.
 */
#include "cells/ConversationCellImageNoLoginUser.h"

#include "cells/MessageCellParts.h"
#include "cells/MessageCellTexts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "records/ConversationsByUUID.h"

namespace zorvane {

ConversationCellImageNoLoginUser::ConversationCellImageNoLoginUser() {
    registerOutlet("labelCaption", labelCaption);
    registerOutlet("uiViewMainImage", uiViewMainImage);
    registerOutlet("ivImageView", ivImageView);
    registerOutlet("lbl_time", lbl_time);
    registerOutlet("downloaduiView", downloaduiView);
    registerOutlet("ivDownload", ivDownload);
}

void ConversationCellImageNoLoginUser::setSelected(bool selected, bool animated) {
    // The base class handles the selection first, so the container look is applied after whatever
    // that changes.
    MessagePictureCell::setSelected(selected, animated);
    if (auto container = uiViewMainImage.lock()) applyMessageContainerLook(*container);
}

void ConversationCellImageNoLoginUser::fill(const ConversationsByUUID& row) {
    // The picture comes from the row's message key and its first file, as in the customer's image
    // cell.
    showPicture(ivImageView, messageKey(row), firstFile(row));
    showCaption(labelCaption, row.caption);
    setLabelText(lbl_time, messageTimeText(row));
    // An absent `isDownloading` counts as not downloading.
    showDownloadOverlay(downloaduiView, ivDownload, row.isDownloading.value_or(false));
}

} // namespace zorvane
