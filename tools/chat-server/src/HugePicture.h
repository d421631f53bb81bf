#pragma once

#include <cstdint>
#include <vector>

namespace zorvane::chatserver {

// A PNG of the given dimensions that compresses to a few tens of kilobytes: a picture whose decoded pixels
// are far larger than its file, for showing how a client copes with one. Written row by row, so the server
// never holds its pixels. Empty for dimensions of zero.
std::vector<std::uint8_t> hugePicturePng(std::uint32_t width, std::uint32_t height);

} // namespace zorvane::chatserver
