/*
 * Cell for a document the customer sent. The constructor binds the nib's outlets and its resend
 * action by key. `awakeFromNib` clips the main container. `fill` sets each part from the row
 * through the shared helpers. The failure view, the failure image and the spinner are bundled into
 * `UploadControls`, so that `fill` and `showReuploadStarted` drive the same three views.
 */
#include "cells/ConversationCellFIleForLoginUser.h"

#include "cells/MessageCellParts.h"
#include "cells/MessageCellTexts.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "records/ConversationsByUUID.h"

namespace zorvane {
namespace {

// Locks each weak outlet anew on every call, so the bundle never keeps the views alive.
UploadControls uploadControls(const ConversationCellFIleForLoginUser& cell) {
    return {cell.viewFailure.lock(), cell.imageFailure.lock(), cell.activityIndicator.lock()};
}

} // namespace

// The keys are the outlet and action names as the nib spells them, odd capitals included.
ConversationCellFIleForLoginUser::ConversationCellFIleForLoginUser() {
    registerOutlet("activityIndicator", activityIndicator);
    registerOutlet("buttonResend", buttonResend);
    registerOutlet("viewFailure", viewFailure);
    registerOutlet("downloaduiView", downloaduiView);
    registerOutlet("ivDownload", ivDownload);
    registerOutlet("ivImageFIleIcon", ivImageFIleIcon);
    registerOutlet("lblFileName", lblFileName);
    registerOutlet("ivFileStatus", ivFileStatus);
    registerOutlet("lblTIme", lblTIme);
    registerOutlet("uiViewMain", uiViewMain);
    registerOutlet("labelCaption", labelCaption);
    registerOutlet("imageFailure", imageFailure);
    registerAction("actionResendTapped", [this](UIObject&) { actionResendTapped(); });
}

void ConversationCellFIleForLoginUser::awakeFromNib() {
    // The base class's wake-up runs first.
    TableViewCell::awakeFromNib();
    if (auto container = uiViewMain.lock()) container->setClipsToBounds(true);
}

void ConversationCellFIleForLoginUser::actionResendTapped() {
    // A copy: the closure may install another one while it runs.
    auto pressed = buttonPressed;
    if (pressed) pressed();
}

// An absent `isFailed` or `isDownloading` counts as false, so a row without them shows neither the
// failure controls nor the download overlay.
void ConversationCellFIleForLoginUser::fill(const ConversationsByUUID& row, DocumentKind kind, bool uploading) {
    // The `own` side selects the icon variant used for the customer's documents.
    setImageNamed(ivImageFIleIcon, documentIconName(kind, MessageSide::own));
    setLabelText(lblFileName, shownFileName(row));
    setLabelText(lblTIme, messageTimeText(row));
    showCaption(labelCaption, row.caption);
    uploadControls(*this).show(row.isFailed.value_or(false), uploading);
    setImageNamed(ivFileStatus, deliveryStatusImageName(row));
    showDownloadOverlay(downloaduiView, ivDownload, row.isDownloading.value_or(false));
}

// Acts only on the three upload views; the other parts keep what the last `fill` set.
void ConversationCellFIleForLoginUser::showReuploadStarted() { uploadControls(*this).beginUpload(); }

} // namespace zorvane
