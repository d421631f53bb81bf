/*
 * Tracks the selection as indices into the library's current assets and ends the pick once.
 * `finish` turns the selected indices into file-backed item providers paired with each asset's
 * reference URL, skipping indices that no longer fall within the list. `cancel` and back-ends also
 * go through `deliver`, whose flag lets only the first call reach the delegate. When it appears,
 * the picker announces itself to the shared picker back-end.
 */
#include "platform/ui/PhotoPickerViewController.h"

#include "platform/ui/MainThread.h"
#include "platform/ui/PickerBackend.h"

#include <algorithm>

namespace zorvane {

std::vector<PhotoAsset> PhotoPickerViewController::items() const { return PhotoLibrary::shared()->assets(); }

bool PhotoPickerViewController::select(std::size_t index) {
    assertMainThread();
    if (finished_ || index >= items().size()) return false;
    // Selecting an index that is already selected removes it, so taps toggle.
    if (auto it = std::find(selected_.begin(), selected_.end(), index); it != selected_.end()) {
        selected_.erase(it);
        return true;
    }
    // A limit of 0 or less places no cap.
    if (configuration_.selectionLimit > 0 && selected_.size() >= static_cast<std::size_t>(configuration_.selectionLimit))
        return false;
    selected_.push_back(index);
    return true;
}

void PhotoPickerViewController::finish() {
    auto offered = items();
    std::vector<PhotoPickerResult> results;
    for (std::size_t index : selected_) {
        if (index >= offered.size()) continue;
        const PhotoAsset& asset = offered[index];
        results.push_back(PhotoPickerResult{std::make_shared<FileItemProvider>(asset.fileURL.path()),
                                            asset.referenceURL.absoluteString()});
    }
    deliver(std::move(results));
}

void PhotoPickerViewController::cancel() { deliver({}); }

bool PhotoPickerViewController::deliver(std::vector<PhotoPickerResult> results) {
    assertMainThread();
    if (std::exchange(finished_, true)) return false;
    // The strong reference keeps the picker alive while its delegate runs.
    auto self = shared_from_this();
    if (auto d = delegate()) d->picker(*this, std::move(results));
    return true;
}

void PhotoPickerViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    PickerBackend::shared()->pickerDidAppear(*this);
}

} // namespace zorvane
