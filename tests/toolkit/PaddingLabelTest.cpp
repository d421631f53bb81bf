#include "toolkit/PaddingLabel.h"

#include "platform/ui/FixedWidthTextMeasurer.h"
#include "platform/ui/GraphicsContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zorvane {
namespace {

// Labels measure with 5-point characters and 12-point lines (a 10-point font, half an em per character).
class PaddingLabelTest : public ::testing::Test {
  protected:
    void SetUp() override { loop.useTextMeasurer(std::make_shared<FixedWidthTextMeasurer>(0.5)); }

    static void configure(Label& label, const char* text) {
        label.setFont(Font::system(10));
        label.setText(text);
    }

    testing::TestEnvironment loop;
};

TEST_F(PaddingLabelTest, NaturalSizeGrowsByTheInsets) {
    struct Case {
        const char* text;
        EdgeInsets insets; // top, left, bottom, right; default insets when all are -1
        Size expected;
    };
    const std::vector<Case> cases = {
        {"hello", {-1, -1, -1, -1}, {35, 42}}, // 25 x 12 plus the defaults 5 + 5 and 15 + 15
        {"", {-1, -1, -1, -1}, {10, 30}},
        {"hello", {0, 0, 0, 0}, {25, 12}},
        {"hello", {2, 3, 4, 7}, {35, 18}},
    };
    for (const auto& c : cases) {
        PaddingLabel label;
        configure(label, c.text);
        if (c.insets.top >= 0) {
            label.setTopInset(c.insets.top);
            label.setLeftInset(c.insets.left);
            label.setBottomInset(c.insets.bottom);
            label.setRightInset(c.insets.right);
        }
        EXPECT_EQ(label.intrinsicContentSize(), c.expected) << c.text;
    }

    Label plain;
    configure(plain, "hello");
    PaddingLabel padded;
    configure(padded, "hello");
    EXPECT_EQ(padded.intrinsicContentSize().width - plain.intrinsicContentSize().width, 10);
    EXPECT_EQ(padded.intrinsicContentSize().height - plain.intrinsicContentSize().height, 30);
}

TEST_F(PaddingLabelTest, DrawsTheTextInsideTheInsetsUnguarded) {
    struct Case {
        double left;
        Rect expected;
    };
    const std::vector<Case> cases = {
        {5, {5, 15, 90, 10}},
        {60, {60, 15, 35, 10}},
        // Wider than the rectangle: handed on with width -25 (the context records it normalised), not refused.
        {120, {95, 15, 25, 10}},
    };
    for (const auto& c : cases) {
        PaddingLabel label;
        configure(label, "hi");
        label.setLeftInset(c.left);
        GraphicsContext context({100, 40}, false, 1);
        label.drawText({0, 0, 100, 40});
        ASSERT_EQ(context.operations().size(), 1u);
        EXPECT_EQ(context.operations()[0].kind, DrawOperation::Kind::drawText);
        EXPECT_EQ(context.operations()[0].rect, c.expected) << c.left;
    }
}

TEST_F(PaddingLabelTest, InsetsAreSettableByNameAndOverridableAccessorsAreObeyed) {
    PaddingLabel label;
    configure(label, "hello");
    ASSERT_TRUE(label.setProperty("leftInset", 20.0).ok());
    ASSERT_TRUE(label.setProperty("topInset", 0.0).ok());
    EXPECT_EQ(label.leftInset(), 20);
    EXPECT_EQ(label.intrinsicContentSize(), (Size{50, 27}));

    struct WideLabel : PaddingLabel {
        double leftInset() const override { return 50; }
    } wide;
    configure(wide, "hello");
    EXPECT_EQ(wide.intrinsicContentSize().width, 80);
}

} // namespace
} // namespace zorvane
