/*
 * Cell for a document an agent sent. The constructor binds the nib's outlets by key.
 * `awakeFromNib` gives the main container the shared message look once. `fill` sets the icon, file
 * name, time, caption and download overlay, with no failure controls or delivery image.
 */
#include "cells/ConversationCellFileNonLoginUser.h"

#include "cells/MessageCellParts.h"
#include "cells/MessageCellTexts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "records/ConversationsByUUID.h"

namespace zorvane {

ConversationCellFileNonLoginUser::ConversationCellFileNonLoginUser() {
    registerOutlet("downloaduiView", downloaduiView);
    registerOutlet("ivDownload", ivDownload);
    registerOutlet("uiViewMain", uiViewMain);
    registerOutlet("lblTime", lblTime);
    registerOutlet("ivImageIcon", ivImageIcon);
    registerOutlet("lblFileName", lblFileName);
    registerOutlet("labelCaption", labelCaption);
}

void ConversationCellFileNonLoginUser::awakeFromNib() {
    TableViewCell::awakeFromNib();
    // A missing container outlet leaves the look unapplied, without error.
    if (auto container = uiViewMain.lock()) applyMessageContainerLook(*container);
}

void ConversationCellFileNonLoginUser::fill(const ConversationsByUUID& row, DocumentKind kind) {
    // The `agent` side selects the icon variant used for documents an agent sent.
    setImageNamed(ivImageIcon, documentIconName(kind, MessageSide::agent));
    setLabelText(lblFileName, shownFileName(row));
    setLabelText(lblTime, messageTimeText(row));
    showCaption(labelCaption, row.caption);
    // An absent `isDownloading` counts as not downloading.
    showDownloadOverlay(downloaduiView, ivDownload, row.isDownloading.value_or(false));
}

} // namespace zorvane
