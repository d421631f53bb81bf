/*
 * Saves an image to the photo library, asking for authorization first when the user has not
 * decided yet. Every path ends in finish, which runs saveCompleted and then the caller's
 * completion with success or the error. Each pending callback captures shared_from_this, which
 * keeps the saver alive until that callback runs; this is why the saver is only made through
 * make().
 */
#include "toolkit/ImageSaver.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/MainLoop.h"

namespace zorvane {

namespace {

Error permissionError() { return Error{ErrorKind::other, "Adding photos is not allowed"}; }

} // namespace

std::shared_ptr<ImageSaver> ImageSaver::make(std::shared_ptr<PhotoLibrary> library) {
    // This uses new rather than make_shared, because make_shared cannot reach the protected
    // constructor.
    return std::shared_ptr<ImageSaver>(new ImageSaver(std::move(library)));
}

void ImageSaver::writeToPhotoAlbum(std::shared_ptr<const Image> image, Completion completion) {
    using Status = PhotoLibrary::AuthorizationStatus;
    const Status status = library_->authorizationStatus();
    // A status that is already decided skips the authorization request.
    if (status != Status::notDetermined) {
        if (PhotoLibrary::allowsAdding(status))
            save(std::move(image), std::move(completion));
        else // answered later like every other outcome, so callers see one order of events
            MainLoop::shared().post([self = shared_from_this(), image = std::move(image),
                                     completion = std::move(completion)] {
                // Posting to the main loop means the completion never runs inside the
                // writeToPhotoAlbum call itself.
                self->finish(image, permissionError(), completion);
            });
        return;
    }
    // Only an undecided status gets here; the answer then chooses between saving and the refusal
    // error.
    library_->requestAuthorization(
        [self = shared_from_this(), image = std::move(image), completion = std::move(completion)](Status answer) {
            if (PhotoLibrary::allowsAdding(answer))
                self->save(image, completion);
            else
                self->finish(image, permissionError(), completion);
        });
}

void ImageSaver::save(std::shared_ptr<const Image> image, Completion completion) {
    // The image is captured again, so saveCompleted receives the same image that was written.
    library_->saveToAlbum(image, [self = shared_from_this(), image, completion = std::move(completion)](
                                     std::optional<Error> error) { self->finish(image, error, completion); });
}

void ImageSaver::finish(const std::shared_ptr<const Image>& image, const std::optional<Error>& error,
                        const Completion& completion) {
    saveCompleted(image, error);
    // saveCompleted runs first, so the notification is posted before the caller's completion runs.
    // An empty completion is skipped.
    if (completion) completion(error ? Result<void>(*error) : Result<void>::success());
}

void ImageSaver::saveCompleted(const std::shared_ptr<const Image>&, const std::optional<Error>& error) {
    if (error) {
        Log::print("Save failed: " + error->description());
        return;
    }
    Log::print("Save finished!");
    NotificationCenter::defaultCenter().post(saveFinishedNotification);
}

} // namespace zorvane
