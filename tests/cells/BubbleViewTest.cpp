/*
 * Tests for BubbleView: the outline path it builds for each tail direction and border width, the
 * settings a nib applies to it by key, and what it draws into a GraphicsContext. leftOutline gives
 * the expected elements for a tail at the left, and the first test mirrors them for the right.
 * expectElements compares them one element at a time, with each coordinate checked by
 * EXPECT_DOUBLE_EQ. Each test opens a TestEnvironment before making any view.
 */
#include "cells/BubbleView.h"
#include "cells/CellClassRegistration.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Nib.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace zorvane {
namespace {

using Kind = BezierPath::Element::Kind;
using Element = BezierPath::Element;

// move and line leave both control points default-constructed, and expectElements still compares
// them, so the outline's own move and line elements must carry default control points too.
Element move(double x, double y) { return {Kind::move, {x, y}, {}, {}}; }
Element line(double x, double y) { return {Kind::line, {x, y}, {}, {}}; }
Element curve(Point to, Point c1, Point c2) { return {Kind::curve, to, c1, c2}; }

// The outline with its tail at the upper left, for a view of `width` × `height` and a border of `b`.
std::vector<Element> leftOutline(double width, double height, double b) {
    // The edges are inset by the border, so width 200, height 60 and b 2 give l = t = 2, r = 198,
    // bo = 58; several lower y values subtract b once more, so the right side's line ends at y =
    // 58 - 2 - 5 = 51.
    const double l = b, t = b, r = width - b, bo = height - b;
    // The path starts 22 in from the left edge on the top line, at (22, 0) when b is 0, and the
    // last curve returns to that point before the close.
    return {move(l + 22, t),
            line(r - 17, t),
            curve({r, t + 5}, {r - 2.5, t}, {r, t + 2.5}),
            line(r, bo - b - 5),
            curve({r - 5, bo}, {r, bo - b - 2.5}, {r - 2.5, bo - b}),
            line(l + 21, bo),
            curve({l + 4, bo - b - 5}, {l + 11.61, bo}, {l + 4, bo - b - 2.5}),
            line(l + 4, t + 5),
            curve({l, t}, {l + 2.5, t + 2.5}, {l, t + 2.5}),
            line(l - 0.05, t + 0.01),
            curve({l + 11.04, t - 4.04}, {l + 4.07, t - 0.43}, {l + 8.16, t + 1.06}),
            curve({l + 22, t}, {l + 16, t}, {l + 19, t}),
            {Kind::close, {}, {}, {}}};
}

void expectElements(const std::vector<Element>& actual, const std::vector<Element>& expected) {
    // Sizes are asserted first so the loop cannot index past either vector; a failed ASSERT
    // returns only from this helper, not from the calling test.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The trace labels any failure below with the one-based element number.
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(actual[i].kind, expected[i].kind);
        // A close element carries no points, so only its kind is compared.
        if (expected[i].kind == Kind::close) continue;
        // All three points are compared for every other element, including the unused control
        // points of move and line.
        for (auto [a, e] : {std::pair{actual[i].to, expected[i].to}, std::pair{actual[i].control1, expected[i].control1},
                            std::pair{actual[i].control2, expected[i].control2}}) {
            EXPECT_DOUBLE_EQ(a.x, e.x);
            EXPECT_DOUBLE_EQ(a.y, e.y);
        }
    }
}

TEST(BubbleViewTest, OutlinePointsForBothDirections) {
    testing::TestEnvironment env;
    // Both a zero and a non-zero border run, so the b terms in leftOutline are checked and the
    // outline's line width is seen to follow the border.
    for (double border : {0.0, 2.0}) {
        SCOPED_TRACE(border);
        auto bubble = std::make_shared<BubbleView>(Rect{0, 0, 200, 60});
        bubble->setBorderWidth(border);
        bubble->setArrowDirection(BubbleView::ArrowDirection::left);
        const auto left = leftOutline(200, 60, border);
        expectElements(bubble->outline().elements(), left);
        EXPECT_EQ(bubble->outline().lineWidth(), border);

        // The tail on the right: every point mirrored across the width, y kept.
        bubble->setArrowDirection(BubbleView::ArrowDirection::right);
        // Only points that an element uses are mirrored: `to` of a move or line, and all three
        // points of a curve; with border 0 the opening move (22, 0) becomes (178, 0).
        auto mirrored = left;
        for (auto& e : mirrored)
            for (Point* p : {&e.to, &e.control1, &e.control2})
                if (e.kind != Kind::close && (p == &e.to || e.kind == Kind::curve)) p->x = 200 - p->x;
        expectElements(bubble->outline().elements(), mirrored);
    }
}

TEST(BubbleViewTest, SettingsByKeyRedrawAndAreIgnoredWhenUnknown) {
    testing::TestEnvironment env;
    // The cell classes are registered before instantiating a nib whose object names the BubbleView
    // class.
    registerCellClasses();
    auto nib = Nib::fromText("Bubble", R"({"format": 1, "objects": [
        {"class": "BubbleView", "id": "bubble", "properties": {"frame": [0, 0, 120, 40], "backgroundColor": "#D9ECFD",
         "borderWidth": 1, "borderColor": "#4E8CEC", "arrowDirectionIB": "left"}}], "outlets": [], "actions": []})");
    ASSERT_TRUE(nib);
    auto objects = (*nib)->instantiate();
    ASSERT_TRUE(objects);
    auto bubble = std::dynamic_pointer_cast<BubbleView>(objects->front());
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->bubbleBackgroundColor(), Color::rgb255(0xD9, 0xEC, 0xFD));
    EXPECT_EQ(bubble->borderWidth(), 1);
    EXPECT_EQ(bubble->arrowDirection(), BubbleView::ArrowDirection::left);
    // Its own layer stays clear: only the outline is painted.
    EXPECT_EQ(bubble->layer().backgroundColor(), Color::clear());

    // Each of these texts is accepted by setProperty, yet the direction still reads "left" after
    // it.
    for (std::string text : {"Left", "", "up"}) {
        ASSERT_TRUE(bubble->setProperty("arrowDirectionIB", text));
        EXPECT_EQ(bubble->arrowDirectionIB(), "left") << text;
    }
    ASSERT_TRUE(bubble->setProperty("arrowDirectionIB", std::string("right")));
    EXPECT_EQ(bubble->arrowDirection(), BubbleView::ArrowDirection::right);
    // A setting applied by key also marks the view as needing display.
    EXPECT_TRUE(bubble->needsDisplay());
}

TEST(BubbleViewTest, DrawsFromItsBoundsWithTransparentCorners) {
    testing::TestEnvironment env;
    auto bubble = std::make_shared<BubbleView>(Rect{0, 0, 100, 40});
    bubble->setBackgroundColor(Color::rgb255(0xD9, 0xEC, 0xFD));
    bubble->setBorderColor(Color::blue());

    // The context is made before draw, which records its operations into it.
    GraphicsContext context({100, 40}, false, 1);
    // Asked to redraw only a corner, it still draws the whole outline.
    bubble->draw({0, 0, 10, 10});
    // Exactly two operations: the outline filled with the background colour, then stroked with the
    // border colour.
    ASSERT_EQ(context.operations().size(), 2u);
    EXPECT_EQ(context.operations()[0].kind, DrawOperation::Kind::fillPath);
    EXPECT_EQ(context.operations()[0].color, Color::rgb255(0xD9, 0xEC, 0xFD));
    EXPECT_EQ(context.operations()[0].path.elements(), bubble->outline().elements());
    EXPECT_EQ(context.operations()[1].kind, DrawOperation::Kind::strokePath);
    EXPECT_EQ(context.operations()[1].color, Color::blue());

    GraphicsContext rendered({100, 40}, false, 1);
    rendered.render(*bubble);
    auto pixels = rendered.bitmap();
    // The middle of the body is opaque, while pixels outside the outline stay fully transparent.
    EXPECT_EQ(pixels.alphaAt(50, 20), 1.0);
    EXPECT_EQ(pixels.alphaAt(99, 39), 0.0); // beside the tail side of the body
    EXPECT_EQ(pixels.alphaAt(0, 39), 0.0);  // outside the rounded lower-left corner
}

TEST(BubbleViewTest, WithoutAColourTheContextsFillApplies) {
    testing::TestEnvironment env;
    auto bubble = std::make_shared<BubbleView>(Rect{0, 0, 100, 40});
    // A new bubble starts with its tail on the right.
    EXPECT_EQ(bubble->arrowDirection(), BubbleView::ArrowDirection::right);
    GraphicsContext context({100, 40}, false, 1);
    context.setFillColor(Color::green());
    bubble->draw(bubble->bounds());
    ASSERT_EQ(context.operations().size(), 2u);
    // With no colour of its own, the fill takes the context's colour; the stroke is clear and has
    // width 0 because no border was set.
    EXPECT_EQ(context.operations()[0].color, Color::green());
    EXPECT_EQ(context.operations()[1].color, Color::clear());
    EXPECT_EQ(context.operations()[1].lineWidth, 0);
}

} // namespace
} // namespace zorvane
