#pragma once

#include "platform/foundation/URL.h"
#include "platform/ui/ImagePickerController.h"

#include <memory>
#include <vector>

namespace zorvane {

class DocumentPickerViewController;
class PhotoPickerViewController;

// What the pickers stand on: which image sources exist, which documents are on offer, and what happens once
// a picker is on screen (a person acts on the picker, or a fake answers for one).
class PickerBackend {
  public:
    virtual ~PickerBackend() = default;

    virtual bool isSourceTypeAvailable(ImagePickerController::SourceType sourceType) const = 0;
    virtual std::vector<URL> documents() const = 0;

    virtual void pickerDidAppear(ImagePickerController& picker) { (void)picker; }
    virtual void pickerDidAppear(PhotoPickerViewController& picker) { (void)picker; }
    virtual void pickerDidAppear(DocumentPickerViewController& picker) { (void)picker; }

    // The back-end in use: a `FolderPickerBackend` without a documents folder until another is installed.
    static std::shared_ptr<PickerBackend> shared();
    // Installs `backend` and returns the previous one; null restores the default.
    static std::shared_ptr<PickerBackend> install(std::shared_ptr<PickerBackend> backend);
};

} // namespace zorvane
