#pragma once

#include "platform/ui/Color.h"

#include <vector>

namespace zorvane {

// Pixels produced by the rasteriser: colours with straight alpha, row by row from the top left.
class Bitmap {
  public:
    Bitmap() = default;
    Bitmap(int width, int height, Color fill) : width_(width), height_(height), pixels_(width * height, fill) {}

    int width() const { return width_; }
    int height() const { return height_; }
    Color pixel(int x, int y) const { return pixels_[y * width_ + x]; }
    double alphaAt(int x, int y) const { return pixel(x, y).alpha(); }
    void setPixel(int x, int y, Color c) { pixels_[y * width_ + x] = c; }
    // Paints `c` over the pixel (source over).
    void blend(int x, int y, Color c);

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Color> pixels_;
};

} // namespace zorvane
