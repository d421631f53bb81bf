#pragma once

#include "composer/ImagePickerDelegate.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PhotoPickerViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvane {

class ViewController;

// Picks photos from the photo library as attachments. From operating-system version 14 it shows the photo
// picker with up to `selectionLimit` images; before that the image picker on the library, one at a time.
// Each photo becomes an entry and an upload item sharing a new provisional id, carrying the photo's own name
// (see `photoAttachmentName`) and its JPEG content as base64; the pairs go to the delegate in one call per
// pick, in the order the photos were selected, on the main loop. Photos are loaded and encoded on workers,
// each in its turn of the decode budget, and handed over at the size the preview shows them.
//
// Made as a shared object (the pickers hold it weakly, and a pick in progress holds it until it is handed over).
class ImagePicker final : public PhotoPickerViewControllerDelegate,
                          public ImagePickerControllerDelegate,
                          public std::enable_shared_from_this<ImagePicker> {
  public:
    static constexpr int selectionLimit = 5;
    // The photo picker's encoding of each photo.
    static constexpr double photoQuality = 0.5;
    // Makes a provisional id (and the name of a photo that has none); called on the main loop only.
    using IdGenerator = std::function<std::string()>;

    // A new UUID's text by default.
    ImagePicker(std::weak_ptr<ViewController> presentationController, std::weak_ptr<ImagePickerDelegate> delegate,
                IdGenerator makeId = {});

    // Remembers the conversation for the upload items, then presents the picker that suits the system
    // version from the presenter (nothing when the presenter is gone).
    void presentImagePicker(const std::string& conversationUuID);
    const std::optional<std::string>& conversationUUID() const { return conversationUUID_; }

    // The photo picker's answer: dismissed, then every photo loads on a worker; one hand-over follows once
    // all have loaded. A photo that does not load or encode is left out (and logged).
    void picker(PhotoPickerViewController& picker, std::vector<PhotoPickerResult> results) override;
    // The image picker's answer (earlier system versions): dismissed, the photo encoded on a worker, then
    // handed over; a pick without an image hands over nothing.
    void imagePickerController(ImagePickerController& picker, const ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(ImagePickerController& picker) override;

  private:
    struct Loaded;
    // A pick nobody will take any more (its customer logged out, the delegate went) gives up the decodes
    // still waiting for their turn.
    std::function<bool()> pickWanted() const;
    void handOver(const std::vector<Loaded>& photos, const std::vector<std::string>& ids);

    std::weak_ptr<ViewController> presentationController_;
    std::weak_ptr<ImagePickerDelegate> delegate_;
    IdGenerator makeId_;
    std::optional<std::string> conversationUUID_;
};

} // namespace zorvane
