#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/URL.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvane {

class Image;

// One photo of the library: the reference the pickers hand over, the file holding it and the file name the
// library records for it.
struct PhotoAsset {
    URL referenceURL;
    URL fileURL;
    std::string originalFilename;
};

// The device's photo library, as far as the widget uses it: the user's permission, the photos the pickers
// offer, the original file name behind a picked photo, and saving one image into the saved-photos album.
// Completions arrive on the main loop, whatever thread the library works on or is asked from.
class PhotoLibrary {
  public:
    enum class AuthorizationStatus { notDetermined, restricted, denied, authorized, limited };
    using AuthorizationCompletion = std::function<void(AuthorizationStatus)>;
    // None when the image was saved, else why not.
    using SaveCompletion = std::function<void(std::optional<Error>)>;

    virtual ~PhotoLibrary() = default;

    virtual AuthorizationStatus authorizationStatus() const = 0;
    // Asks the user once; later requests answer with the status already decided.
    virtual void requestAuthorization(AuthorizationCompletion completion) = 0;
    virtual void saveToAlbum(std::shared_ptr<const Image> image, SaveCompletion completion) = 0;
    // The photos the user lets the widget see, in the library's order; none before access is given.
    virtual std::vector<PhotoAsset> assets() const { return {}; }
    // The file name recorded for the photo a picker referred to; none for an unknown reference.
    virtual std::optional<std::string> originalFilename(const URL& referenceURL) const;

    // Whether a status lets the widget add photos (limited access still allows adding).
    static bool allowsAdding(AuthorizationStatus status) {
        return status == AuthorizationStatus::authorized || status == AuthorizationStatus::limited;
    }

    // Whether a status lets the widget see photos.
    static bool allowsReading(AuthorizationStatus status) { return allowsAdding(status); }

    // The library the widget uses: an in-memory one until another is installed.
    static std::shared_ptr<PhotoLibrary> shared();
    // Installs `library` and returns the previous one; null restores a fresh in-memory library.
    static std::shared_ptr<PhotoLibrary> install(std::shared_ptr<PhotoLibrary> library);
};

// The headless photo library: a settable status, the answer the user gives when asked, an optional failure for
// saves, and the album it saved into. Every completion is posted to the main loop, as a device delivers it
// later, so tests run the loop to see it.
//
// It lives with the interface because it is the library every headless build and test runs on.
class FakePhotoLibrary final : public PhotoLibrary {
  public:
    AuthorizationStatus authorizationStatus() const override { return status_; }
    void requestAuthorization(AuthorizationCompletion completion) override;
    void saveToAlbum(std::shared_ptr<const Image> image, SaveCompletion completion) override;

    void setAuthorizationStatus(AuthorizationStatus status) { status_ = status; }
    // What the user answers when asked while the status is not determined yet.
    void setAnswerOnRequest(AuthorizationStatus status) { answer_ = status; }
    // How long the user takes to answer, on the main loop's clock (0: the next turn of the loop).
    void setAnswerDelay(double seconds) { answerDelay_ = seconds; }
    // Makes later saves fail with `error` (none: saves succeed again).
    void setSaveError(std::optional<Error> error) { saveError_ = std::move(error); }
    // The photos offered once access is given.
    void setAssets(std::vector<PhotoAsset> assets) { assets_ = std::move(assets); }
    std::vector<PhotoAsset> assets() const override;

    int authorizationRequests() const { return requests_; }
    const std::vector<std::shared_ptr<const Image>>& album() const { return album_; }

  private:
    AuthorizationStatus status_ = AuthorizationStatus::notDetermined;
    AuthorizationStatus answer_ = AuthorizationStatus::authorized;
    double answerDelay_ = 0;
    std::optional<Error> saveError_;
    int requests_ = 0;
    std::vector<std::shared_ptr<const Image>> album_;
    std::vector<PhotoAsset> assets_;
};

} // namespace zorvane
