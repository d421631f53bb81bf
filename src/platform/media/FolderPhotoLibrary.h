#pragma once

#include "platform/media/PhotoLibrary.h"

#include <filesystem>
#include <mutex>

namespace zorvane {

// The photo library of a machine without one: the images in a folder the host names (PNG, JPEG and GIF files
// directly in it, by name). Asking for access answers from the folder's owner permissions: read and write
// give authorized, read only limited, none denied, and a missing folder restricted. Saved images become new
// PNG files there. Safe from any thread.
class FolderPhotoLibrary final : public PhotoLibrary {
  public:
    explicit FolderPhotoLibrary(std::filesystem::path folder) : folder_(std::move(folder)) {}

    AuthorizationStatus authorizationStatus() const override;
    void requestAuthorization(AuthorizationCompletion completion) override;
    void saveToAlbum(std::shared_ptr<const Image> image, SaveCompletion completion) override;
    // The photos' references are their file URLs.
    std::vector<PhotoAsset> assets() const override;

    const std::filesystem::path& folder() const { return folder_; }

  private:
    AuthorizationStatus folderStatus() const;

    const std::filesystem::path folder_;
    mutable std::mutex mutex_;
    AuthorizationStatus status_ = AuthorizationStatus::notDetermined;
};

} // namespace zorvane
