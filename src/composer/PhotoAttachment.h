#pragma once

#include "client/Cache.h"
#include "composer/PendingAttachment.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

class Image;

// The name a picked photo travels under: its own name made safe, with the extension of the JPEG content it
// carries (".jpg" added to a name without one, replacing another one such as ".png" or ".HEIC"); a name
// already ending in ".jpg" or ".jpeg" (any capitalisation) is kept as it is.
std::string photoAttachmentName(std::string_view ownName);

// A picked photo as a file to attach: the image encoded as JPEG at `quality`, base64, its content type
// read from the content, named by `photoAttachmentName(ownName)`. None when the image has no JPEG form.
// Runs on any thread (a worker: encoding is slow).
std::optional<PickedFile> encodePickedPhoto(const Image& image, double quality, std::string_view ownName);

// A photo from the image picker (camera or library): shrunk through JPEG twice, then encoded at quality
// 0.1, as `encodePickedPhoto` does. Runs on any thread.
std::optional<PickedFile> encodeImagePickerPhoto(const Image& image, std::string_view ownName);

// `encodeImagePickerPhoto` on a decode thread, in a turn of the decode budget that holds the two decodes it
// makes of the photo, so that it never decodes beside other pictures past the budget; in the same turn a
// copy of the photo covering `shown` is made (none without a size). `completion` runs on the main loop with
// both; not at all when `wanted` said no before the turn came. Main loop only.
void encodeImagePickerPhotoInTurn(
    std::shared_ptr<const Image> image, std::string ownName, std::optional<Cache::PixelSize> shown,
    std::function<bool()> wanted,
    std::function<void(std::optional<PickedFile> file, std::shared_ptr<const Image> shown)> completion);

} // namespace zorvane
