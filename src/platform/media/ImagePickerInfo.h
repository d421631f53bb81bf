#pragma once

#include "platform/foundation/URL.h"

#include <memory>
#include <optional>
#include <string>

namespace zorvane {

class Image;

// What the image picker hands over for one pick; any entry may be missing.
struct ImagePickerInfo {
    // The picked image's file, when the picker wrote one.
    std::optional<URL> imageURL;
    // The photo-library asset the pick came from.
    std::optional<URL> referenceURL;
    // A type identifier such as "public.image".
    std::optional<std::string> mediaType;
    std::shared_ptr<const Image> originalImage;
};

} // namespace zorvane
