#pragma once

#include "platform/foundation/Result.h"
#include "platform/media/PhotoLibrary.h"

#include <functional>
#include <memory>
#include <optional>

namespace zorvane {

class Image;

// Writes an image into the saved-photos album and announces a successful write with the notification
// "showToastReciept" (no object, no user info) on the default center, so that a host screen can confirm it.
// A failed write (refused permission included) is printed and announced to nobody, so no screen confirms a
// photo that is not there; the caller learns the outcome from the optional completion.
//
// Made with `make()`: each write keeps its saver alive until its completion has run, so the caller need not
// hold on to it. One saver may run several writes at once.
class ImageSaver : public std::enable_shared_from_this<ImageSaver> {
  public:
    static constexpr const char* saveFinishedNotification = "showToastReciept";
    using Completion = std::function<void(Result<void>)>;

    static std::shared_ptr<ImageSaver> make(std::shared_ptr<PhotoLibrary> library = PhotoLibrary::shared());
    virtual ~ImageSaver() = default;

    // Asks for permission first when the user has not decided yet. Returns at once; the library finishes
    // the write on the main loop.
    virtual void writeToPhotoAlbum(std::shared_ptr<const Image> image, Completion completion = {});
    // Called once per write with its outcome (none = saved): prints and, on success, posts the notification.
    virtual void saveCompleted(const std::shared_ptr<const Image>& image, const std::optional<Error>& error);

  protected:
    explicit ImageSaver(std::shared_ptr<PhotoLibrary> library) : library_(std::move(library)) {}

  private:
    void save(std::shared_ptr<const Image> image, Completion completion);
    void finish(const std::shared_ptr<const Image>& image, const std::optional<Error>& error,
                const Completion& completion);

    std::shared_ptr<PhotoLibrary> library_;
};

} // namespace zorvane
