#pragma once

#include "platform/ui/PickerBackend.h"

#include <filesystem>
#include <optional>

namespace zorvane {

// The pickers of this machine: documents are the regular files of a folder the host names (by name), the
// photo library and the saved-photos album are `PhotoLibrary::shared()`, and there is no camera (the
// platform layer has no capture path). A person acts on the pickers through their own calls.
class FolderPickerBackend final : public PickerBackend {
  public:
    explicit FolderPickerBackend(std::optional<std::filesystem::path> documentsFolder = std::nullopt)
        : documentsFolder_(std::move(documentsFolder)) {}

    bool isSourceTypeAvailable(ImagePickerController::SourceType sourceType) const override;
    std::vector<URL> documents() const override;

  private:
    std::optional<std::filesystem::path> documentsFolder_;
};

} // namespace zorvane
