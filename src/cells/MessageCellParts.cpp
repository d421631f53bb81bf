/*
 * Provides helpers that message cells share for filling their outlets. Each free function locks
 * the cell's weak outlet and writes to it only while the view still exists, so a view that is
 * unconnected or released is skipped without error. `UploadControls` holds strong pointers instead
 * and checks each one for null. `show` sets the state from scratch, while `beginUpload` only
 * changes the mark and the spinner.
 */
#include "cells/MessageCellParts.h"

#include "cells/CellImages.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "records/ConversationsByUUID.h"
#include "toolkit/ColorPalette.h"

namespace zorvane {

const FileDataModel* firstFile(const ConversationsByUUID& row) {
    // An absent file list and an empty one both give null.
    return row.files && !row.files->empty() ? &row.files->front() : nullptr;
}

void setLabelText(const std::weak_ptr<Label>& label, std::string text) {
    // The text is moved into the label instead of being copied a second time.
    if (auto shown = label.lock()) shown->setText(std::move(text));
}

void setImageNamed(const std::weak_ptr<ImageView>& imageView, std::string_view name) {
    // An empty name clears the image without trying to load anything from the bundle.
    if (auto shown = imageView.lock()) shown->setImage(name.empty() ? nullptr : loadImageFromPodBundle(name));
}

void showCaption(const std::weak_ptr<Label>& label, const std::optional<std::string>& caption) {
    auto shown = label.lock();
    if (!shown) return;
    // An absent caption and an empty one are treated alike: hidden, with empty text.
    const bool hasText = caption && !caption->empty();
    shown->setHidden(!hasText);
    shown->setText(hasText ? *caption : std::string());
}

void showDownloadOverlay(const std::weak_ptr<View>& overlay, const std::weak_ptr<ImageView>& indicator,
                         bool downloading) {
    // The overlay and the indicator are handled independently, so either one may be unconnected.
    if (auto view = overlay.lock()) view->setHidden(!downloading);
    if (auto view = indicator.lock()) {
        view->setHidden(!downloading);
        // The animated image is released when no download is running, so nothing keeps animating
        // while hidden.
        view->setImage(downloading ? downloadIndicatorImage() : nullptr);
    }
}

void UploadControls::show(bool failed, bool uploading) const {
    // The spinner may sit inside the failure view: the view stays while a re-upload runs.
    if (failureView) failureView->setHidden(!failed && !uploading);
    // For example, failed and uploading together leave the view shown, the mark hidden and the
    // spinner turning.
    if (failureMark) failureMark->setHidden(!failed || uploading);
    if (!spinner) return;
    if (uploading) {
        spinner->setHidden(false);
        spinner->startAnimating();
    } else {
        spinner->stopAnimating();
        spinner->setHidden(true);
    }
}

// Leaves the failure view as it is, so the spinner inside it stays visible.
void UploadControls::beginUpload() const {
    if (failureMark) failureMark->setHidden(true);
    if (spinner) {
        spinner->setHidden(false);
        spinner->startAnimating();
    }
}

void applyMessageContainerLook(View& container) {
    // Clipping makes the content follow the 5-point rounded corners.
    container.layer().setBackgroundColor(ColorPalette::bgMessage());
    container.setClipsToBounds(true);
    container.layer().setCornerRadius(5.0);
}

} // namespace zorvane
