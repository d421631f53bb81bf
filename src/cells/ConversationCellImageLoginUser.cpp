/*
 * Picture cell for an image the customer sent, built on `MessagePictureCell`. The constructor
 * binds the nib's outlets and its re-upload action by key. `awakeFromNib` styles the main
 * container. `fill` shows the picture, caption, time, delivery image and download overlay. The
 * failure view, failure stack and spinner are bundled into `UploadControls`, so that `fill` and
 * `showReuploadStarted` drive the same three views.
 */
#include "cells/ConversationCellImageLoginUser.h"

#include "cells/MessageCellParts.h"
#include "cells/MessageCellTexts.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackView.h"
#include "records/ConversationsByUUID.h"

namespace zorvane {

ConversationCellImageLoginUser::ConversationCellImageLoginUser() {
    registerOutlet("failureStack", failureStack);
    registerOutlet("activityIndicator", activityIndicator);
    registerOutlet("buttonReupload", buttonReupload);
    registerOutlet("labelFailedToSend", labelFailedToSend);
    registerOutlet("imageRefresh", imageRefresh);
    registerOutlet("viewFailure", viewFailure);
    registerOutlet("stackViewFailure", stackViewFailure);
    registerOutlet("labelImageCaption", labelImageCaption);
    registerOutlet("downloaduiView", downloaduiView);
    registerOutlet("ivDownload", ivDownload);
    registerOutlet("uiViewMain", uiViewMain);
    // "imgageStatus" is the key as the nib spells it.
    registerOutlet("imgageStatus", imgageStatus);
    registerOutlet("lblTime", lblTime);
    registerOutlet("ivImage", ivImage);
    registerAction("actionReuploadImageToSend", [this](UIObject&) { actionReuploadImageToSend(); });
}

void ConversationCellImageLoginUser::awakeFromNib() {
    // The picture cell's own wake-up runs before the container look is applied.
    MessagePictureCell::awakeFromNib();
    if (auto container = uiViewMain.lock()) applyMessageContainerLook(*container);
}

void ConversationCellImageLoginUser::actionReuploadImageToSend() {
    // A copy: the closure may install another one while it runs.
    auto pressed = buttonPressed;
    if (pressed) pressed();
}

namespace {

UploadControls uploadControls(const ConversationCellImageLoginUser& cell) {
    // Here the whole `failureStack` is the failure mark that gives way to the spinner, where the
    // file cell uses a single image.
    return {cell.viewFailure.lock(), cell.failureStack.lock(), cell.activityIndicator.lock()};
}

} // namespace

void ConversationCellImageLoginUser::fill(const ConversationsByUUID& row, bool uploading) {
    // The picture is looked up by the row's message key and its first file.
    showPicture(ivImage, messageKey(row), firstFile(row));
    showCaption(labelImageCaption, row.caption);
    setLabelText(lblTime, messageTimeText(row));
    // An absent `isFailed` counts as not failed, so the failure controls stay hidden.
    uploadControls(*this).show(row.isFailed.value_or(false), uploading);
    setImageNamed(imgageStatus, deliveryStatusImageName(row));
    showDownloadOverlay(downloaduiView, ivDownload, row.isDownloading.value_or(false));
}

void ConversationCellImageLoginUser::showReuploadStarted() { uploadControls(*this).beginUpload(); }

} // namespace zorvane
