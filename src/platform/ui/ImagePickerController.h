#pragma once

#include "platform/media/ImagePickerInfo.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvane {

class ImagePickerController;

// Hears how a pick ended (held weakly). The picker does not dismiss itself: its presenter does.
class ImagePickerControllerDelegate {
  public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerController(ImagePickerController& picker, const ImagePickerInfo& info) = 0;
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) = 0;
};

// The picker of one photo, from the photo library, the saved-photos album or the camera. What each source
// offers is the installed `PickerBackend`'s: on this machine the photo library's folder, and no camera.
// A person picks an offered photo (`pick`) or cancels; a fake back-end answers for the person once the
// picker has appeared. The delegate hears one outcome per picker.
class ImagePickerController : public ViewController {
    ZORVANE_OBJECT(ImagePickerController)
  public:
    enum class SourceType { photoLibrary, camera, savedPhotosAlbum };

    static bool isSourceTypeAvailable(SourceType sourceType);

    SourceType sourceType() const { return sourceType_; }
    void setSourceType(SourceType sourceType) { sourceType_ = sourceType; }
    const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(std::vector<std::string> types) { mediaTypes_ = std::move(types); }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    const std::optional<Color>& navigationBarTintColor() const { return barTintColor_; }
    void setNavigationBarTintColor(std::optional<Color> color) { barTintColor_ = std::move(color); }

    std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The photos on offer: the photo library's, for the library and album sources.
    std::vector<PhotoAsset> items() const;
    // A person picks the offered photo at `index`: it is decoded on a worker, then the delegate gets its
    // information on the main loop (original image, file URL, reference URL, media type "public.image"); a
    // photo that does not decode ends nothing. False when out of range or the pick already ended.
    bool pick(std::size_t index);
    // A person closes the picker without a pick.
    void cancel();
    // Ends the pick with `info` (back-ends); false when it already ended.
    bool finish(const ImagePickerInfo& info);
    bool hasFinished() const { return finished_; }

    void viewDidAppear(bool animated) override;

  private:
    SourceType sourceType_ = SourceType::photoLibrary;
    std::vector<std::string> mediaTypes_{"public.image"};
    bool allowsEditing_ = false;
    std::optional<Color> barTintColor_;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    bool finished_ = false;
};

} // namespace zorvane
