/*
 * Holds the process-wide photo library in one function-static slot guarded by one mutex, starting
 * with an in-memory fake and swappable through install. The base class finds a picked photo's file
 * name by scanning whatever assets() returns. The fake keeps a status, a scripted answer, a save
 * failure and an album, and posts each completion to the main loop rather than calling it inline.
 */
#include "platform/media/PhotoLibrary.h"

#include "platform/runloop/MainLoop.h"

#include <mutex>

namespace zorvane {

namespace {

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<PhotoLibrary>& sharedSlot() {
    // Built on first use; every caller reaches it with sharedMutex() held.
    static std::shared_ptr<PhotoLibrary> library = std::make_shared<FakePhotoLibrary>();
    return library;
}

} // namespace

std::shared_ptr<PhotoLibrary> PhotoLibrary::shared() {
    std::lock_guard lock(sharedMutex());
    return sharedSlot();
}

std::shared_ptr<PhotoLibrary> PhotoLibrary::install(std::shared_ptr<PhotoLibrary> library) {
    std::lock_guard lock(sharedMutex());
    // The old library goes back to the caller, so holders of earlier shared() results keep theirs.
    auto previous = std::move(sharedSlot());
    sharedSlot() = library ? std::move(library) : std::make_shared<FakePhotoLibrary>();
    return previous;
}

std::optional<std::string> PhotoLibrary::originalFilename(const URL& referenceURL) const {
    // Linear scan through the virtual assets(), so the first match wins for a duplicated
    // reference, and a library that hides its assets answers none.
    for (const PhotoAsset& asset : assets())
        if (asset.referenceURL == referenceURL) return asset.originalFilename;
    return std::nullopt;
}

std::vector<PhotoAsset> FakePhotoLibrary::assets() const {
    return allowsReading(status_) ? assets_ : std::vector<PhotoAsset>{};
}

void FakePhotoLibrary::requestAuthorization(AuthorizationCompletion completion) {
    ++requests_;
    // The user is asked only once; the answer sticks.
    if (status_ == AuthorizationStatus::notDetermined) status_ = answer_;
    // The status is captured now, so a later setAuthorizationStatus does not change what this
    // completion receives.
    auto answer = [completion = std::move(completion), status = status_] {
        if (completion) completion(status);
    };
    if (answerDelay_ > 0)
        MainLoop::shared().postAfter(answerDelay_, std::move(answer));
    else
        MainLoop::shared().post(std::move(answer));
}

void FakePhotoLibrary::saveToAlbum(std::shared_ptr<const Image> image, SaveCompletion completion) {
    // Checks run in order: a configured failure first, then permission, then a null image. Only a
    // save that passes all three reaches the album, but the completion is posted either way.
    std::optional<Error> error = saveError_;
    if (!error && !allowsAdding(status_))
        error = Error{ErrorKind::other, "The user has not allowed adding photos"};
    if (!error && !image) error = Error{ErrorKind::invalidValue, "No image to save"};
    if (!error) album_.push_back(std::move(image));
    MainLoop::shared().post([completion = std::move(completion), error = std::move(error)] {
        if (completion) completion(error);
    });
}

} // namespace zorvane
