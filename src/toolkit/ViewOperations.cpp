/*
 * Styles views in place through their layers. The gradient helpers insert a new layer at index 0
 * and return it. The shadow helpers share one private routine and differ only in corner radius,
 * opacity and blur radius. The constraint helper names views for a visual format and forwards any
 * parse error, and the screenshot renders the view into an image context.
 */
#include "toolkit/ViewOperations.h"

#include "platform/media/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "toolkit/ColorPalette.h"
#include "toolkit/ImageOperations.h"

#include <map>
#include <string>

namespace zorvane {
namespace {

// A zero offset spreads the light grey shadow evenly on every side.
void applyShadow(View& view, double cornerRadius, float opacity, double radius) {
    Layer& layer = view.layer();
    layer.setCornerRadius(cornerRadius);
    layer.setShadowColor(Color::lightGray());
    layer.setShadowOpacity(opacity);
    layer.setShadowOffset({0, 0});
    layer.setShadowRadius(radius);
}

} // namespace

std::shared_ptr<GradientLayer> applyGradient(View& view, const std::vector<Color>& colours) {
    return applyGradient(view, colours, std::nullopt, 0);
}

std::shared_ptr<GradientLayer> applyGradient(View& view, const std::vector<Color>& colours,
                                             std::optional<std::vector<double>> locations, double radius) {
    auto gradient = std::make_shared<GradientLayer>();
    gradient->setFrame(view.bounds());
    gradient->setCornerRadius(radius);
    gradient->setColors(colours);
    gradient->setLocations(locations.value_or(std::vector<double>{}));
    // Index 0 puts the layer beneath every existing sublayer, so a second call lands under the
    // first.
    view.layer().insertSublayer(gradient, 0);
    return gradient;
}

std::shared_ptr<GradientLayer> applyGradientView(View& view, const std::vector<Color>& colours) {
    auto gradient = std::make_shared<GradientLayer>();
    gradient->setFrame(view.bounds());
    gradient->setColors(colours);
    // Runs from the left edge three quarters down to the bottom right corner, in unit coordinates.
    gradient->setStartPoint({0.0, 0.75});
    gradient->setEndPoint({1.0, 1.0});
    view.layer().insertSublayer(gradient, 0);
    return gradient;
}

Result<void> addConstraintsWithFormatString(View& view, std::string_view formate,
                                            const std::vector<std::shared_ptr<View>>& views) {
    std::map<std::string, std::shared_ptr<View>> named;
    for (std::size_t i = 0; i < views.size(); ++i) {
        // Autoresizing translation is turned off before the constraints are added, so the mask's
        // own constraints do not compete with them.
        views[i]->setTranslatesAutoresizingMaskIntoConstraints(false);
        // Example: three views become v0, v1 and v2, so a format such as H:|[v0][v1]-8-[v2]|
        // refers to them by position.
        named.emplace("v" + std::to_string(i), views[i]);
    }
    auto constraints = LayoutConstraint::constraintsWithVisualFormat(formate, named);
    // On a parse error nothing is added, but the views have already stopped translating their
    // masks.
    if (!constraints) return constraints.error();
    view.addConstraints(*constraints);
    return {};
}

void applyShadowOnButton(Button& button) { applyShadow(button, 8.0, 0.3f, 1.0); }

void applyShadowOnUIView(View& view) { applyShadow(view, 8.0, 0.3f, 1.0); }

// Cells take their corner radius from the caller and get a darker, wider shadow than buttons and
// plain views.
void applyShadowOnCellView(View& view, double cornerRadius) { applyShadow(view, cornerRadius, 0.5f, 1.5); }

void addShadowBorder(View& view) {
    Layer& layer = view.layer();
    layer.setShadowColor(Color::gray());
    layer.setShadowOpacity(0.5f);
    layer.setShadowOffset({2, 2});
    layer.setShadowRadius(4);
    layer.setBorderWidth(2);
    layer.setBorderColor(Color::rgb255(78, 141, 236));
}

void addCornerRadius(Button& button) { button.layer().setCornerRadius(5); }

void addCornerRadiusAndBGColor(View& view) {
    // Example: a window 800 points high gives a corner radius of 200.
    if (auto window = view.window()) view.layer().setCornerRadius(window->bounds().height() / 4);
    view.layer().setBackgroundColor(ColorPalette::rgb(236, 236, 236));
}

std::shared_ptr<const Image> takeScreenshot(View& view) {
    GraphicsContext context(view.bounds().size, false, 0.0);
    // Draw the view at its own bounds, wherever it sits in its superview.
    const Rect frame = view.frame();
    // Example: bounds origin (0, 0) with frame origin (20, 30) shifts drawing by (-20, -30).
    context.translate(view.bounds().minX() - frame.minX(), view.bounds().minY() - frame.minY());
    context.render(view);
    auto image = imageFromContext(context);
    context.end();
    // A new empty image is returned when the context yielded none.
    return image ? image : std::make_shared<const Image>();
}

} // namespace zorvane
