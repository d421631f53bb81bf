#pragma once

#include "platform/foundation/Bundle.h"

#include <memory>
#include <string_view>

namespace zorvane {

class Image;

// The images the chat screens show, from the library's own bundle (images/<name>.png|jpg|gif), so a host
// needs none of its own. A missing or undecodable image gives one error line on the console and null; the
// caller shows no image.
std::shared_ptr<const Image> chatImage(std::string_view name, const Bundle& bundle = Bundle::library());

// The GIF images/<name>.gif of the bundle, animated at the toolkit's fixed frame rate.
std::shared_ptr<const Image> chatAnimatedGif(std::string_view name, const Bundle& bundle = Bundle::library());

} // namespace zorvane
