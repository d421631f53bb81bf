/*
 * Exposes the gradient's four settings as named properties, and maps a position along the gradient
 * to a colour by linear interpolation between the two stops around it.
 */
#include "platform/ui/GradientLayer.h"

#include <algorithm>

namespace zorvane {

GradientLayer::GradientLayer() {
    registerProperty<Point>("startPoint", [this] { return startPoint(); }, [this](Point p) { setStartPoint(p); });
    registerProperty<Point>("endPoint", [this] { return endPoint(); }, [this](Point p) { setEndPoint(p); });
    registerProperty<std::vector<Color>>("colors", [this] { return colors(); },
                                         [this](std::vector<Color> c) { setColors(std::move(c)); });
    registerProperty<std::vector<double>>("locations", [this] { return locations(); },
                                          [this](std::vector<double> l) { setLocations(std::move(l)); });
}

Color GradientLayer::colorAt(double t) const {
    if (colors_.empty()) return Color::clear();
    if (colors_.size() == 1) return colors_.front();
    std::vector<double> stops = locations_;
    // Stops that do not pair one to one with the colours are ignored in favour of even spacing:
    // three colours give stops 0, 0.5 and 1.
    if (stops.size() != colors_.size()) {
        stops.clear();
        for (std::size_t i = 0; i < colors_.size(); ++i)
            stops.push_back(static_cast<double>(i) / static_cast<double>(colors_.size() - 1));
    }
    if (t <= stops.front()) return colors_.front();
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i]) {
            double span = stops[i] - stops[i - 1];
            // Two equal stops give a zero span, and f is then 1, which takes the later colour.
            // Example: with stops 0 and 0.5, t 0.25 gives f 0.5, halfway between the first two
            // colours in every channel.
            double f = span > 0 ? (t - stops[i - 1]) / span : 1;
            const Color &a = colors_[i - 1], &b = colors_[i];
            return {a.redComponent() + (b.redComponent() - a.redComponent()) * f, a.greenComponent() + (b.greenComponent() - a.greenComponent()) * f,
                    a.blueComponent() + (b.blueComponent() - a.blueComponent()) * f, a.alpha() + (b.alpha() - a.alpha()) * f};
        }
    }
    // Past the last stop, the last colour holds.
    return colors_.back();
}

} // namespace zorvane
