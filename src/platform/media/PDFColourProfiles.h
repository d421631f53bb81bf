#pragma once

#include <cstdint>
#include <span>

namespace zorvane {

// Whether a PDF file may paint in an ICC-based colour space: a name ICCBased anywhere in the file's own bytes
// (escapes decoded as Poppler decodes them) or in what one of its streams inflates to (object streams, page
// contents, forms). A stream read no further than its bytes (a filter other than Flate alone, a TIFF
// predictor, data that does not inflate, a file encrypted) counts as holding one; image data is not read.
// Without the name, Poppler builds no colour transform for the file's pages.
bool mayPaintWithColourProfiles(std::span<const std::uint8_t> file);

} // namespace zorvane
