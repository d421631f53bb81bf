#pragma once

#include "platform/foundation/Result.h"
#include "platform/ui/Color.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace zorvane {

class Button;
class GradientLayer;
class Image;
class View;

// Small styling operations on views. None keeps state; each acts on the view passed in.

// A new gradient layer under everything else in the view's layer, framed to the view's bounds now (it does
// not follow later size changes). Earlier gradient layers stay, above the new one.
std::shared_ptr<GradientLayer> applyGradient(View& view, const std::vector<Color>& colours);
std::shared_ptr<GradientLayer> applyGradient(View& view, const std::vector<Color>& colours,
                                             std::optional<std::vector<double>> locations, double radius);
// Diagonal: from (0, 0.75) to (1, 1) of the layer.
std::shared_ptr<GradientLayer> applyGradientView(View& view, const std::vector<Color>& colours);

// Adds the constraints of a visual format to `view`, naming the views v0, v1, … in argument order (each
// stops translating its autoresizing mask). A format the platform rejects is returned as the error.
Result<void> addConstraintsWithFormatString(View& view, std::string_view formate,
                                            const std::vector<std::shared_ptr<View>>& views);
template <class... Views>
Result<void> addConstraintsWithFormatString(View& view, std::string_view formate, const std::shared_ptr<Views>&... views) {
    return addConstraintsWithFormatString(view, formate, std::vector<std::shared_ptr<View>>{views...});
}

// Three fixed shadow looks: corner radius, light grey shadow, opacity, zero offset, radius.
void applyShadowOnButton(Button& button);
void applyShadowOnUIView(View& view);
void applyShadowOnCellView(View& view, double cornerRadius);
// A grey shadow with a 2-point blue (4E8DEC) border.
void addShadowBorder(View& view);
// A 5-point corner radius.
void addCornerRadius(Button& button);
// Layer corner radius a quarter of the height of the window showing the view (unchanged when the view is
// in no window) and the layer's background light grey (236, 236, 236).
void addCornerRadiusAndBGColor(View& view);
// The view and its subviews drawn over its bounds at the screen's scale; the empty image when nothing
// could be drawn.
std::shared_ptr<const Image> takeScreenshot(View& view);

} // namespace zorvane
