#pragma once

#include "platform/foundation/Result.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvane {

class Image;

// The device's photo library, as far as the widget writes to it: the user's permission and saving one image
// into the saved-photos album. Completions arrive on the main loop, whatever thread the library works on.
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

    // Whether a status lets the widget add photos (limited access still allows adding).
    static bool allowsAdding(AuthorizationStatus status) {
        return status == AuthorizationStatus::authorized || status == AuthorizationStatus::limited;
    }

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
    // Makes later saves fail with `error` (none: saves succeed again).
    void setSaveError(std::optional<Error> error) { saveError_ = std::move(error); }

    int authorizationRequests() const { return requests_; }
    const std::vector<std::shared_ptr<const Image>>& album() const { return album_; }

  private:
    AuthorizationStatus status_ = AuthorizationStatus::notDetermined;
    AuthorizationStatus answer_ = AuthorizationStatus::authorized;
    std::optional<Error> saveError_;
    int requests_ = 0;
    std::vector<std::shared_ptr<const Image>> album_;
};

} // namespace zorvane
