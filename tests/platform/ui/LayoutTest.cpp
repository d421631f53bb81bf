/*
 * Exercises the constraint layout engine and tap gesture recognizers. Each layout test builds a
 * small view tree, adds constraints through anchors, raw attributes or visual-format strings, then
 * calls layoutIfNeeded or systemLayoutSizeFitting and compares the frames with rectangles worked
 * out by hand. Other checks cover which view holds a constraint, that a changed constant marks
 * layout as needed, and that parse errors quote the bad format. The tap test checks that a
 * target's action runs only while the recognizer has a view, both accept touches, and the target
 * is alive.
 */
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/View.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace zorvane {
namespace {

// Opting out of autoresizing-mask constraints means the view's frame comes only from the
// constraints each test adds.
std::shared_ptr<View> constrained() {
    auto v = std::make_shared<View>();
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    return v;
}

TEST(LayoutTest, EdgePinsAndFixedSizesPlaceViewsAndConstantsStayWritable) {
    testing::TestEnvironment env;
    auto root = std::make_shared<View>(Rect{0, 0, 300, 500});
    auto header = constrained(), spinner = constrained(), body = constrained();
    for (const auto& v : {header, spinner, body})
        root->addSubview(v);
    // Kept in a variable before activation so the test can later change its constant and
    // deactivate it, as a screen does through an outlet.
    auto spinnerHeight = spinner->heightAnchor().constraintToConstant(40);
    spinnerHeight->setIdentifier("heightActivityIndicator");
    // With root as the first item of the trailing pair, the constant 10 still places header's
    // trailing edge 10 points inside root's.
    LayoutConstraint::activate({
        header->topAnchor().constraint(root->topAnchor()),
        header->leadingAnchor().constraint(root->leadingAnchor(), 10),
        root->trailingAnchor().constraint(header->trailingAnchor(), 10), // the superview as first item
        header->heightAnchor().constraintToConstant(60),
        spinner->topAnchor().constraint(header->bottomAnchor()),
        spinner->centerXAnchor().constraint(root->centerXAnchor()),
        spinner->widthAnchor().constraint(root->widthAnchor(), 0.5, 0),
        spinnerHeight,
        body->topAnchor().constraint(spinner->bottomAnchor(), 8),
        body->leadingAnchor().constraint(root->leadingAnchor()),
        body->trailingAnchor().constraint(root->trailingAnchor()),
        body->bottomAnchor().constraint(root->bottomAnchor()),
    });
    EXPECT_EQ(spinnerHeight->holder(), spinner); // a size of its own is held by the view itself
    // Twelve constraints were activated: the two fixed heights sit on header and spinner, and the
    // ten that relate two views sit on root.
    EXPECT_EQ(root->constraints().size(), 10u);

    root->layoutIfNeeded();
    // Leading 10 and trailing 300 - 10 = 290 give a width of 280; the fixed height is 60.
    EXPECT_EQ(header->frame(), (Rect{10, 0, 280, 60}));
    // Width 0.5 * 300 = 150, centred at 150 so x = 75; the top meets header's bottom at 60.
    EXPECT_EQ(spinner->frame(), (Rect{75, 60, 150, 40}));
    // Top = 60 + 40 + 8 = 108, and the bottom pin at 500 leaves a height of 392.
    EXPECT_EQ(body->frame(), (Rect{0, 108, 300, 392}));

    spinnerHeight->setConstant(0); // the spinner hides through its outlet
    EXPECT_TRUE(spinner->needsLayout());
    root->layoutIfNeeded();
    // With spinner 0 high, body starts at 60 + 0 + 8 = 68 and fills the remaining 432 points.
    EXPECT_EQ(body->frame(), (Rect{0, 68, 300, 432}));

    spinnerHeight->setActive(false);
    // Deactivation also removes the constraint from the view that held it.
    EXPECT_TRUE(spinner->constraints().empty());
    EXPECT_FALSE(spinnerHeight->isActive());
}

TEST(LayoutTest, AMissingHeightComesFromTheIntrinsicSizeAndGrowsTheContainer) {
    // A bottom toast: the container has no height or top of its own; it takes the label's wrapped height.
    testing::TestEnvironment env;
    auto root = std::make_shared<View>(Rect{0, 0, 390, 844});
    auto container = constrained();
    auto label = std::make_shared<Label>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setFont(Font::system(12)); // 6 points a character, 14.4 a line
    label->setNumberOfLines(0);
    label->setText("Please type a message before sending it");
    container->addSubview(label);
    root->addSubview(container);
    // The label's trailing and bottom constants are negative because the label is the first item,
    // so they still inset it 15 points.
    container->addConstraints({
        label->leadingAnchor().constraint(container->leadingAnchor(), 15),
        label->trailingAnchor().constraint(container->trailingAnchor(), -15),
        label->bottomAnchor().constraint(container->bottomAnchor(), -15),
        label->topAnchor().constraint(container->topAnchor(), 15),
    });
    root->addConstraints({
        container->leadingAnchor().constraint(root->leadingAnchor(), 65),
        container->trailingAnchor().constraint(root->trailingAnchor(), -65),
        container->bottomAnchor().constraint(root->bottomAnchor(), -75),
    });
    root->layoutIfNeeded();

    // 230 points of text width hold 38 characters: two lines.
    EXPECT_EQ(label->frame(), (Rect{15, 15, 230, 29}));
    // Container width 390 - 65 - 65 = 260 leaves 230 for the label; the 39-character text needs
    // two lines of 14.4, 28.8 rounded to 29, plus 15 + 15 gives 59, and the bottom pin puts y at
    // 844 - 75 - 59.
    EXPECT_EQ(container->frame(), (Rect{65, 844 - 75 - 59, 260, 59}));
}

TEST(LayoutTest, VisualFormatsPinToTheSuperviewAndFixSizes) {
    testing::TestEnvironment env;
    auto cell = std::make_shared<View>(Rect{0, 0, 120, 40});
    auto title = constrained(), underline = constrained();
    cell->addSubview(title);
    cell->addSubview(underline);
    // The underline's format fixes a height of 3 and pins only the bottom, so its top lands at 40
    // - 3 = 37.
    for (const auto& [format, view] : {std::pair{"H:|[v0]|", title}, std::pair{"V:|[v0]|", title},
                                       std::pair{"H:|[v0]|", underline}, std::pair{"V:[v0(3)]|", underline}}) {
        auto constraints = LayoutConstraint::constraintsWithVisualFormat(format, {{"v0", view}});
        ASSERT_TRUE(constraints) << constraints.error().message;
        cell->addConstraints(*constraints);
    }
    cell->layoutIfNeeded();
    EXPECT_EQ(title->frame(), (Rect{0, 0, 120, 40}));
    EXPECT_EQ(underline->frame(), (Rect{0, 37, 120, 3}));

    // An unknown view name, a non-numeric size, an unclosed bracket, trailing text and an empty
    // pair of bars must each fail with the format quoted.
    for (const char* bad : {"H:|[v1]|", "V:[v0(x)]|", "H:|[v0", "H:|-[v0]|junk", "H:||"}) {
        SCOPED_TRACE(bad);
        auto result = LayoutConstraint::constraintsWithVisualFormat(bad, {{"v0", title}});
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().message.find(bad), std::string::npos);
    }
}

TEST(LayoutTest, CellsMeasureTheirHeightAtAGivenWidth) {
    testing::TestEnvironment env;
    auto content = std::make_shared<View>(Rect{0, 0, 100, 10});
    auto label = std::make_shared<Label>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setFont(Font::system(10));
    label->setNumberOfLines(0);
    label->setText("one two three");
    content->addSubview(label);
    content->addConstraints(*LayoutConstraint::constraintsWithVisualFormat("H:|-8-[v0]-8-|", {{"v0", label}}));
    content->addConstraints(*LayoutConstraint::constraintsWithVisualFormat("V:|-4-[v0]-4-|", {{"v0", label}}));
    // At width 300 the label gets 284 points and fits on one line; 20 - 4 - 4 leaves 12 for that
    // line.
    EXPECT_EQ(content->systemLayoutSizeFitting({300, 0}), (Size{300, 20}));
    // At width 50 the label gets 50 - 8 - 8 = 34 points; 44 - 8 = 36 is three 12-point lines.
    EXPECT_EQ(content->systemLayoutSizeFitting({50, 0}), (Size{50, 44})); // three lines at 34 points
}

TEST(TapGestureTest, TapsReachLiveTargetsOnlyWhileTheViewTakesTouches) {
    testing::TestEnvironment env;
    struct Screen : UIObject {
        int taps = 0;
        Screen() {
            registerAction("dismissKeyboard", [this](UIObject& sender) {
                ASSERT_EQ(sender.className(), "TapGestureRecognizer");
                ++taps;
            });
        }
    };
    auto screen = std::make_shared<Screen>();
    auto view = std::make_shared<View>(Rect{0, 0, 100, 100});
    // Both recognizers name the same action on the same target, so each successful tap adds one to
    // taps.
    auto tap = std::make_shared<TapGestureRecognizer>(screen, "dismissKeyboard");
    auto second = std::make_shared<TapGestureRecognizer>(screen, "dismissKeyboard");
    // Without a view the recognizer reports no recognition.
    EXPECT_FALSE(tap->simulateTap()); // on no view yet
    view->addGestureRecognizer(tap);
    view->addGestureRecognizer(second);
    EXPECT_EQ(view->gestureRecognizers().size(), 2u);
    EXPECT_EQ(tap->view(), view);

    EXPECT_TRUE(tap->simulateTap({5, 5}));
    EXPECT_EQ(tap->location(), (Point{5, 5}));
    // Turning off the view's user interaction blocks taps on its recognizers.
    view->setUserInteractionEnabled(false);
    EXPECT_FALSE(tap->simulateTap());
    view->setUserInteractionEnabled(true);
    // Disabling one recognizer leaves the other on the same view working.
    tap->setEnabled(false);
    EXPECT_FALSE(tap->simulateTap());
    EXPECT_TRUE(second->simulateTap());
    // The two counted taps are the first one at (5, 5) and the one through second.
    EXPECT_EQ(screen->taps, 2);

    screen.reset();
    EXPECT_TRUE(second->simulateTap()); // recognised, but its target is gone: no call
    // Removal clears the recognizer's back-pointer to the view.
    view->removeGestureRecognizer(*second);
    EXPECT_EQ(second->view(), nullptr);
}

} // namespace
} // namespace zorvane
