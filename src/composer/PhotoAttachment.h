#pragma once

#include "composer/PendingAttachment.h"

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

} // namespace zorvane
