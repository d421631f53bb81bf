/*
 * Presents the image files directly inside one folder as a photo library. Access is decided from
 * the folder's owner permission bits the first time requestAuthorization runs, and is then kept in
 * status_ under mutex_. assets and saveToAlbum go by that stored status, so saveToAlbum refuses
 * until a request has returned authorized. Both completion-taking methods hand their completion to
 * the main loop instead of calling it directly.
 */
#include "platform/media/FolderPhotoLibrary.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/UUID.h"
#include "platform/media/Image.h"
#include "platform/runloop/MainLoop.h"

#include <algorithm>
#include <cctype>

namespace zorvane {

namespace {

bool isImageName(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // Each char goes through unsigned char because std::tolower is undefined for negative values.
    // So "a.PNG" matches, while a name without an extension gives an empty string and is refused.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".gif";
}

} // namespace

PhotoLibrary::AuthorizationStatus FolderPhotoLibrary::folderStatus() const {
    std::error_code ec;
    // The error_code overload reports a missing or unreadable folder instead of throwing.
    // std::filesystem::status follows a symbolic link to its target.
    const auto status = std::filesystem::status(folder_, ec);
    if (ec || !std::filesystem::is_directory(status)) return AuthorizationStatus::restricted;
    // The owner's permission bits are the host's answer (they hold for every user, the superuser included).
    using std::filesystem::perms;
    const perms p = status.permissions();
    // Read permission lists the entries and execute permission lets files inside be opened, so
    // lacking either one gives denied.
    if ((p & perms::owner_read) == perms::none || (p & perms::owner_exec) == perms::none)
        return AuthorizationStatus::denied;
    if ((p & perms::owner_write) == perms::none) return AuthorizationStatus::limited;
    return AuthorizationStatus::authorized;
}

PhotoLibrary::AuthorizationStatus FolderPhotoLibrary::authorizationStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void FolderPhotoLibrary::requestAuthorization(AuthorizationCompletion completion) {
    AuthorizationStatus status;
    {
        std::lock_guard lock(mutex_);
        // Decided once, as a person answers the question once.
        if (status_ == AuthorizationStatus::notDetermined) status_ = folderStatus();
        status = status_;
    }
    // status is copied out of the lock, so the completion runs without mutex_ held; an empty
    // completion is skipped when the posted task runs.
    MainLoop::shared().post([completion = std::move(completion), status] {
        if (completion) completion(status);
    });
}

std::vector<PhotoAsset> FolderPhotoLibrary::assets() const {
    std::vector<PhotoAsset> found;
    if (!allowsReading(authorizationStatus())) return found;
    std::error_code ec;
    // The walk is not recursive. An iteration error ends the loop and keeps the entries found so
    // far.
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // An entry whose type cannot be read counts as not a regular file and is skipped.
        if (!it->is_regular_file(typeError) || !isImageName(it->path())) continue;
        URL url = URL::fileURL(it->path().string());
        found.push_back(PhotoAsset{url, url, it->path().filename().string()});
    }
    // Directory order is unspecified, so sorting by file name gives callers a stable order.
    std::sort(found.begin(), found.end(),
              [](const PhotoAsset& a, const PhotoAsset& b) { return a.originalFilename < b.originalFilename; });
    return found;
}

void FolderPhotoLibrary::saveToAlbum(std::shared_ptr<const Image> image, SaveCompletion completion) {
    std::optional<Error> error;
    if (authorizationStatus() != AuthorizationStatus::authorized)
        error = Error{ErrorKind::other, "The user has not allowed adding photos"};
    // pngData is asked for only when saving is allowed and an image was given.
    std::optional<Bytes> png = !error && image ? image->pngData() : std::nullopt;
    if (!error && !png) error = Error{ErrorKind::invalidValue, "No image to save"};
    if (!error) {
        auto written = FileManager::defaultManager().write(
            *png, folder_ / ("IMG_" + UUID::make().uuidString() + ".png"), true);
        if (!written) error = written.error();
    }
    MainLoop::shared().post([completion = std::move(completion), error = std::move(error)] {
        if (completion) completion(error);
    });
}

} // namespace zorvane
