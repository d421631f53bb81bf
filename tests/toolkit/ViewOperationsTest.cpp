/*
 * Tests the view helpers: gradient layers and the gradient button, constraints from a visual
 * format string, shadow and corner styles, screenshots and an outlined ellipse image. Each test
 * uses a 200 by 100 view placed at (20, 30), so it can check that the helpers work in the view's
 * own bounds. The image tests set the main screen's scale first, because pixel sizes follow it.
 */
#include "platform/media/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"
#include "toolkit/ActualGradientButton.h"
#include "toolkit/ColorPalette.h"
#include "toolkit/ImageOperations.h"
#include "toolkit/ViewOperations.h"

#include <gtest/gtest.h>

#include <functional>

namespace zorvane {
namespace {

class ViewOperationsTest : public ::testing::Test {
  protected:
    testing::TestEnvironment env;
    std::shared_ptr<View> view = std::make_shared<View>(Rect{20, 30, 200, 100});
};

TEST_F(ViewOperationsTest, GradientsGoBeneathEarlierOnesAndKeepTheBoundsOfTheirTime) {
    // applyGradient sizes its layer to the view's bounds at the time of the call and inserts it
    // beneath the layers already there. Resizing the view afterwards leaves each layer's frame at
    // 200 by 100.
    auto first = applyGradient(*view, {Color::red(), Color::blue()});
    auto second = applyGradient(*view, {Color::white()}, std::vector<double>{0, 1}, 4);
    auto diagonal = applyGradientView(*view, {Color::green()});
    view->setFrame({0, 0, 50, 50});
    const auto& layers = view->layer().sublayers();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0], diagonal);
    EXPECT_EQ(layers[1], second);
    EXPECT_EQ(layers[2], first);
    EXPECT_EQ(first->frame(), (Rect{0, 0, 200, 100}));
    EXPECT_EQ(first->colors(), (std::vector<Color>{Color::red(), Color::blue()}));
    // With no locations passed, the layer keeps an empty list and a corner radius of 0.
    EXPECT_TRUE(first->locations().empty());
    EXPECT_EQ(first->cornerRadius(), 0);
    EXPECT_EQ(second->locations(), (std::vector<double>{0, 1}));
    EXPECT_EQ(second->cornerRadius(), 4);
    EXPECT_EQ(diagonal->startPoint(), (Point{0, 0.75}));
    EXPECT_EQ(diagonal->endPoint(), (Point{1, 1}));
}

TEST_F(ViewOperationsTest, GradientButtonPaintsTheRedGradientAtEverySize) {
    auto button = std::make_shared<ActualGradientButton>();
    button->setFrame({0, 0, 120, 44});
    button->layoutIfNeeded();
    button->setFrame({0, 0, 200, 50});
    button->layoutIfNeeded();
    // Two layouts at different sizes must leave a single gradient layer, whose frame follows the
    // latest bounds, instead of adding a second one.
    ASSERT_EQ(button->layer().sublayers().size(), 1u); // made once
    auto gradient = std::dynamic_pointer_cast<GradientLayer>(button->layer().sublayers().front());
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->frame(), (Rect{0, 0, 200, 50}));
    EXPECT_EQ(gradient->colors(), (std::vector<Color>{ColorPalette::redGradient1(), ColorPalette::redGradient2(),
                                                      ColorPalette::redGradient3()}));
    EXPECT_EQ(gradient->locations(), (std::vector<double>{0.0, 0.5, 1.0}));
    EXPECT_EQ(gradient->startPoint(), (Point{0, 0.75}));
}

TEST_F(ViewOperationsTest, VisualFormatNamesTheViewsInOrder) {
    auto v0 = std::make_shared<View>(), v1 = std::make_shared<View>();
    view->addSubview(v0);
    view->addSubview(v1);
    // Views are named v0, v1 in argument order, so the second call passes v0 too, only so that v1
    // gets its name.
    ASSERT_TRUE(addConstraintsWithFormatString(*view, "H:|[v0]|", v0));
    ASSERT_TRUE(addConstraintsWithFormatString(*view, "V:[v1(3)]|", v0, v1));
    // Both views have autoresizing-mask constraints turned off; otherwise those would conflict
    // with the new constraints.
    EXPECT_FALSE(v0->translatesAutoresizingMaskIntoConstraints());
    EXPECT_FALSE(v1->translatesAutoresizingMaskIntoConstraints());
    view->layoutIfNeeded();
    EXPECT_EQ(v0->frame().width(), 200);
    // V:[v1(3)]| gives v1 a height of 3, flush with the bottom of the 100-high view.
    EXPECT_EQ(v1->frame().height(), 3);
    EXPECT_EQ(v1->frame().maxY(), 100);
    EXPECT_FALSE(addConstraintsWithFormatString(*view, "H:|[v2]|", v0)); // no such view: the platform's error
}

TEST_F(ViewOperationsTest, ShadowLooks) {
    struct Case {
        const char* name;
        std::function<void(View&)> apply;
        double cornerRadius;
        float opacity;
        double radius;
    };
    // The button and view shadows share the same values. The cell helper takes its corner radius
    // as a parameter, 12 here, and uses a stronger opacity and radius.
    const Case cases[] = {
        {"button", [](View& v) { applyShadowOnButton(static_cast<Button&>(v)); }, 8, 0.3f, 1.0},
        {"view", [](View& v) { applyShadowOnUIView(v); }, 8, 0.3f, 1.0},
        {"cell", [](View& v) { applyShadowOnCellView(v, 12); }, 12, 0.5f, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses a Button, so the static_cast in the button case holds. masksToBounds is
        // set first so the test can show that the helpers leave it alone.
        auto target = std::make_shared<Button>();
        target->layer().setMasksToBounds(true);
        c.apply(*target);
        const Layer& layer = target->layer();
        EXPECT_EQ(layer.cornerRadius(), c.cornerRadius);
        EXPECT_EQ(layer.shadowColor(), Color::lightGray());
        EXPECT_EQ(layer.shadowOpacity(), c.opacity);
        EXPECT_EQ(layer.shadowOffset(), (Size{0, 0}));
        EXPECT_EQ(layer.shadowRadius(), c.radius);
        EXPECT_TRUE(layer.masksToBounds()); // untouched
    }

    addShadowBorder(*view);
    EXPECT_EQ(view->layer().borderColor(), Color::rgb255(0x4E, 0x8D, 0xEC));
    EXPECT_EQ(view->layer().borderWidth(), 2);
    EXPECT_EQ(view->layer().shadowOffset(), (Size{2, 2}));
    EXPECT_EQ(view->layer().shadowRadius(), 4);
}

TEST_F(ViewOperationsTest, CornerAndBackgroundFollowTheWindow) {
    auto window = std::make_shared<Window>(Rect{0, 0, 390, 844});
    window->addSubview(view);
    // Inside a window the helper sets the corner radius to 211. Without a window, below, it keeps
    // the radius it had and only sets the background.
    addCornerRadiusAndBGColor(*view);
    EXPECT_EQ(view->layer().cornerRadius(), 211);
    EXPECT_EQ(view->layer().backgroundColor(), Color::rgb255(236, 236, 236));

    auto loose = std::make_shared<View>(Rect{0, 0, 10, 10});
    loose->layer().setCornerRadius(3);
    addCornerRadiusAndBGColor(*loose); // no window: the radius stays
    EXPECT_EQ(loose->layer().cornerRadius(), 3);
    EXPECT_EQ(loose->layer().backgroundColor(), Color::rgb255(236, 236, 236));
}

TEST_F(ViewOperationsTest, ScreenshotDrawsTheViewOverItsBounds) {
    // At scale 2 the 200 by 100 view gives a 400 by 200 pixel image.
    Screen::main().setScale(2);
    view->setBackgroundColor(Color::red());
    auto shot = takeScreenshot(*view);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelWidth(), 400u);
    EXPECT_EQ(shot->pixelHeight(), 200u);
    EXPECT_EQ(shot->pixels()[0], 255); // red from the top left corner, though the view sits at (20, 30)

    // A view of zero size still gives an image, one that is empty.
    auto empty = std::make_shared<View>();
    EXPECT_TRUE(takeScreenshot(*empty)->isEmpty());
}

TEST_F(ViewOperationsTest, OutlinedEllipseLiesInsideTheImage) {
    Screen::main().setScale(1);
    auto image = outlinedEllipse({20, 10}, Color::blue(), 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 20u);
    EXPECT_EQ(image->pixelHeight(), 10u);
    // Pixels take four bytes each, alpha last, in rows of 20, so (x, y) is at byte (y * 20 + x) *
    // 4 + 3.
    auto alphaAt = [&](std::uint32_t x, std::uint32_t y) { return image->pixels()[(y * 20 + x) * 4 + 3]; };
    EXPECT_GT(alphaAt(0, 5), 0);  // the stroke reaches the left edge: ellipse in (1, 1, 18, 8), width 2
    EXPECT_GT(alphaAt(10, 0), 0); // and the top edge
    EXPECT_EQ(alphaAt(10, 5), 0); // hollow
    EXPECT_EQ(alphaAt(0, 0), 0);  // an ellipse, not a rectangle
}

} // namespace
} // namespace zorvane
