/*
 * Tests value types and drawing: parsing and formatting hex colours and a catalogue of named
 * colours, resolving font names with fallback to the system font, and a fixed-width text measurer
 * that keeps layout numbers predictable. It also checks how a view's frame reflects its affine
 * transform, reads 3D transform matrix entries, and uses a GraphicsContext that records draw
 * operations and rasterises them into a bitmap. The context becomes current when constructed and
 * stops being current after end(), so path fills reach it only in between.
 */
#include "platform/ui/AffineTransform.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/FixedWidthTextMeasurer.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transform3D.h"
#include "platform/ui/View.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zorvane {
namespace {

// fromHex accepts 3, 6 or 8 hex digits, with at most one leading '#', surrounding whitespace and
// either letter case; anything else gives nullopt. "#F80" doubles each digit (FF, 88, 00 → 255,
// 136, 0). The eighth and ninth characters of an 8-digit value are the alpha, e.g. 80 = 128/255.
TEST(ColorTest, HexTextParsesTheThreeLengthsAndRejectsTheRest) {
    struct Case {
        const char* text;
        std::optional<Color> expected;
    };
    const Case cases[] = {
        {"#D9ECFD", Color::rgb255(217, 236, 253)},
        {"d9ecfd", Color::rgb255(217, 236, 253)},
        {"  #4e8dec\n", Color::rgb255(78, 141, 236)},
        {"#F80", Color::rgb255(255, 136, 0)},
        {"#00000080", Color::rgb255(0, 0, 0, 128 / 255.0)},
        {"#FFFFFF", Color::white()},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"#12345", std::nullopt},
        {"#GG0000", std::nullopt},
        {"##FFFFFF", std::nullopt},
        {"#FFFFFFFFF", std::nullopt},
    };
    for (const auto& c : cases) {
        // Labels any failure with the input text, since the cases share one loop.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Color::fromHex(c.text), c.expected);
    }
}

TEST(ColorTest, HexStringRoundTripsAndShowsAlphaOnlyWhenTranslucent) {
    EXPECT_EQ(Color::rgb255(169, 169, 169).hexString(), "#A9A9A9");
    EXPECT_EQ(Color::black().withAlpha(0.5).hexString(), "#00000080");
    // Parsing a colour's own hex string returns an equal colour.
    EXPECT_EQ(Color::fromHex(Color::systemRed().hexString()), Color::systemRed());
}

// Named colours live in one global catalogue: lookups of absent names return nullopt, and
// removeAllNamed empties it.
TEST(ColorTest, CatalogueNamesAreLookedUpAndUnknownNamesAreNone) {
    testing::TestEnvironment env;
    // fromHex returns an optional, so it is dereferenced here; the input parses without a '#'.
    Color::registerNamed("bgMessage", *Color::fromHex("D9ECFD"));
    EXPECT_EQ(Color::named("bgMessage"), Color::rgb255(217, 236, 253));
    EXPECT_EQ(Color::named("noSuchColour"), std::nullopt);
    Color::removeAllNamed();
    EXPECT_EQ(Color::named("bgMessage"), std::nullopt);
}

// Names are read as family and weight. "System-" names map a known weight suffix. A registered
// family is used as a non-system font. An unregistered family, even "NoSuchFont-Bold", and an
// unknown suffix like "Boldest" both fall back to the regular system font at the requested size.
TEST(FontTest, NamedFontsFallBackToTheSystemFont) {
    testing::TestEnvironment env;
    Font::registerFontName("Brand-Regular");
    struct Case {
        const char* name;
        Font::Weight weight;
        bool system;
    };
    const Case cases[] = {
        {"System-Bold", Font::Weight::bold, true},
        {"System-Regular", Font::Weight::regular, true},
        {"System-Medium", Font::Weight::medium, true},
        {"System-Heavy", Font::Weight::heavy, true},
        {"Brand-Regular", Font::Weight::regular, false},
        {"NoSuchFont-Bold", Font::Weight::regular, true},
        {"System-Boldest", Font::Weight::regular, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Font font = Font::named(c.name, 14);
        EXPECT_EQ(font.pointSize(), 14);
        EXPECT_EQ(font.weight(), c.weight);
        EXPECT_EQ(font.isSystem(), c.system);
    }
    // Unlike named(), tryNamed does not fall back, so an unregistered name yields nothing.
    EXPECT_FALSE(Font::tryNamed("NoSuchFont-Bold", 14));
    EXPECT_EQ(Font::named("System-Bold", 18), Font::system(18, Font::Weight::bold));
}

TEST(FixedWidthTextMeasurerTest, WrapsAtSpacesAndCutsToTheLineLimit) {
    FixedWidthTextMeasurer measurer; // 0.5 em a character: 5 points at 10 points, lines of 12
    Font font = Font::system(10);
    constexpr double unlimited = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        double maxWidth;
        int lines;
        Size expected;
    };
    // "hello world" is 11 × 5 = 55. At 30, each 25-point word takes its own line, and a one-line
    // limit keeps only the first. "abcdefghij" splits into two 5-character lines. The newline
    // forces a break, with "two three" (45) as the widest line. "héllo" counts 5 characters. Empty
    // text is 0 by 0.
    const Case cases[] = {
        {"hello world", unlimited, 0, {55, 12}},
        {"hello world", 30, 0, {25, 24}},   // two words, one a line
        {"hello world", 30, 1, {25, 12}},   // cut to one line
        {"abcdefghij", 25, 0, {25, 24}},    // a long word breaks inside
        {"one\ntwo three", unlimited, 0, {45, 24}},
        {"héllo", unlimited, 0, {25, 12}},  // characters, not bytes
        {"", unlimited, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The height is unbounded, and zero lines means no line limit.
        EXPECT_EQ(measurer.size(c.text, font, {c.maxWidth, unlimited}, c.lines), c.expected);
    }
}

TEST(TransformTest, ViewFrameFollowsItsTransform) {
    testing::TestEnvironment env;
    auto view = std::make_shared<View>(Rect{10, 20, 100, 50});
    view->setTransform(AffineTransform::translation(0, -30));
    // A translation of −30 moves the frame's y from 20 to −10.
    EXPECT_EQ(view->frame(), (Rect{10, -10, 100, 50}));
    view->setTransform(AffineTransform::scale(2, 2));
    // setTransform replaces the translation. Scaling by 2 about the centre (60, 45) gives 200 ×
    // 100, with origin 60 − 100 = −40 and 45 − 50 = −5.
    EXPECT_EQ(view->frame(), (Rect{-40, -5, 200, 100}));
    EXPECT_EQ(view->bounds().size, (Size{100, 50})); // bounds do not change
    // The layer holds a 3D transform, flagged as affine when it came from a 2D one.
    EXPECT_TRUE(view->layer().transform().isAffine());

    // A half turn about z puts cos π = −1 at (1,1) and (2,2). EXPECT_NEAR allows for π not being
    // exact in floating point.
    auto rotated = Transform3D::identity().rotated(std::numbers::pi, 0, 0, 1);
    EXPECT_NEAR(rotated.at(1, 1), -1, 1e-12);
    EXPECT_NEAR(rotated.at(2, 2), -1, 1e-12);
    auto moved = Transform3D::translation(3, 4, 5);
    // at() takes a 1-based row and column; the translation sits in row 4.
    EXPECT_EQ(moved.at(4, 1), 3);
    EXPECT_EQ(moved.at(4, 3), 5);
}

TEST(GraphicsContextTest, RecordsOperationsInTheCurrentColoursAndRasterisesFills) {
    testing::TestEnvironment env;
    GraphicsContext context({20, 20}, false, 1);
    // Constructing the context makes it current, which is where free path calls draw.
    ASSERT_EQ(GraphicsContext::current(), &context);
    context.setFillColor(Color::white());
    BezierPath::oval({0, 0, 20, 20}).fill(); // the current context, in its current colour
    context.setStrokeColor(Color::red());
    context.stroke(Rect{0, 0, 4, 4});

    // Each recorded operation keeps the colour that was current when it was made.
    ASSERT_EQ(context.operations().size(), 2u);
    EXPECT_EQ(context.operations()[0].kind, DrawOperation::Kind::fillPath);
    EXPECT_EQ(context.operations()[0].color, Color::white());
    EXPECT_EQ(context.operations()[1].kind, DrawOperation::Kind::strokePath);
    EXPECT_EQ(context.operations()[1].color, Color::red());

    // bitmap() rasterises the recorded operations into pixels.
    Bitmap bitmap = context.bitmap();
    ASSERT_EQ(bitmap.width(), 20);
    // The circle's centre is fully covered.
    EXPECT_EQ(bitmap.alphaAt(10, 10), 1.0);            // the thumb's middle
    EXPECT_EQ(bitmap.alphaAt(19, 19), 0.0);            // outside the circle
    // Pixel (10, 0) lies on the top of the 20-point circle.
    EXPECT_EQ(bitmap.pixel(10, 0), Color::white());    // the circle's top edge
    // Pixel (0, 2) lies on the left side of the stroked 4 × 4 square.
    EXPECT_EQ(bitmap.pixel(0, 2), Color::red());       // the stroked square's left side
    EXPECT_EQ(bitmap.alphaAt(2, 2), 0.0);              // a stroke does not fill

    // After end() there is no current context, so the later fill records nothing here.
    context.end();
    EXPECT_EQ(GraphicsContext::current(), nullptr);
    BezierPath::rect({0, 0, 5, 5}).fill();
    EXPECT_EQ(context.operations().size(), 2u);
}

TEST(GraphicsContextTest, RendersAViewTreeWithItsRoundedBackgroundAndBorder) {
    testing::TestEnvironment env;
    auto root = std::make_shared<View>(Rect{0, 0, 40, 40});
    auto badge = std::make_shared<View>(Rect{10, 10, 20, 20});
    badge->setBackgroundColor(Color::systemRed());
    // A radius of 10 on a 20-point square makes a circle.
    badge->layer().setCornerRadius(10);
    badge->layer().setBorderWidth(1);
    root->addSubview(badge);
    auto hidden = std::make_shared<View>(Rect{0, 0, 40, 40});
    hidden->setBackgroundColor(Color::black());
    hidden->setHidden(true);
    root->addSubview(hidden);

    GraphicsContext context({40, 40}, false, 1);
    context.render(*root);
    // render walks the view tree and skips hidden views and their drawing.
    ASSERT_EQ(context.operations().size(), 2u); // badge fill and border; nothing of the hidden view
    // Rects are recorded in the root's coordinates, so the badge's frame is used as is.
    EXPECT_EQ(context.operations()[0].rect, (Rect{10, 10, 20, 20}));
    Bitmap bitmap = context.bitmap();
    EXPECT_EQ(bitmap.pixel(20, 20), Color::systemRed());
    // (10, 10) is the badge's square corner, which lies outside the circle.
    EXPECT_EQ(bitmap.alphaAt(10, 10), 0.0); // the rounded corner is cut
}

} // namespace
} // namespace zorvane
