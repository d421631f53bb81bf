#pragma once

#include "platform/ui/Layer.h"

#include <vector>

namespace zorvane {

// A layer filled with a linear gradient. Points are in the unit square of the layer (0,0 top left); the
// default runs top to bottom.
class GradientLayer : public Layer {
    ZORVANE_OBJECT(GradientLayer)
  public:
    GradientLayer();

    const std::vector<Color>& colors() const { return colors_; }
    void setColors(std::vector<Color> colors) { colors_ = std::move(colors); }
    // Stops from 0 to 1, one per colour; empty spreads the colours evenly.
    const std::vector<double>& locations() const { return locations_; }
    void setLocations(std::vector<double> locations) { locations_ = std::move(locations); }
    Point startPoint() const { return startPoint_; }
    void setStartPoint(Point p) { startPoint_ = p; }
    Point endPoint() const { return endPoint_; }
    void setEndPoint(Point p) { endPoint_ = p; }

    // The colour at `t` (0 at the start point, 1 at the end), interpolated between stops.
    Color colorAt(double t) const;

  private:
    std::vector<Color> colors_;
    std::vector<double> locations_;
    Point startPoint_{0.5, 0};
    Point endPoint_{0.5, 1};
};

} // namespace zorvane
