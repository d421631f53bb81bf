/*
 * Checks the default values of ToastStyle, that its fraction setters clamp to the range 0 to 1,
 * the shared ToastManager settings, and how centerPoint places a toast for each position. The
 * position tests vary the host's safe-area insets and the shared vertical padding.
 */
#include "ToastTestSupport.h"

#include "toolkit/ToastPosition.h"
#include "toolkit/ToastStyle.h"

#include <gtest/gtest.h>

namespace zorvane {
namespace {

TEST(ToastStyleTest, DefaultsDescribeAWhiteOnTranslucentBlackBox) {
    const ToastStyle style;
    EXPECT_EQ(style.backgroundColor, Color(0, 0, 0, 0.8));
    EXPECT_EQ(style.titleColor, Color::white());
    EXPECT_EQ(style.messageColor, Color::white());
    // The maximum width and height fractions both default to 0.8.
    EXPECT_EQ(style.maxWidthPercentage(), 0.8);
    EXPECT_EQ(style.maxHeightPercentage(), 0.8);
    EXPECT_EQ(style.horizontalPadding, 10.0);
    EXPECT_EQ(style.verticalPadding, 10.0);
    EXPECT_EQ(style.cornerRadius, 10.0);
    EXPECT_EQ(style.titleFont, Font::system(16, Font::Weight::bold));
    EXPECT_EQ(style.messageFont, Font::system(16));
    EXPECT_EQ(style.titleAlignment, TextAlignment::left);
    EXPECT_EQ(style.messageAlignment, TextAlignment::left);
    EXPECT_EQ(style.titleNumberOfLines, 0);
    EXPECT_EQ(style.messageNumberOfLines, 0);
    EXPECT_FALSE(style.displayShadow);
    EXPECT_EQ(style.shadowColor, Color::black());
    EXPECT_EQ(style.shadowOpacity(), 0.8f);
    EXPECT_EQ(style.shadowRadius, 6.0);
    EXPECT_EQ(style.shadowOffset, (Size{4, 4}));
    EXPECT_EQ(style.imageSize, (Size{80, 80}));
    EXPECT_EQ(style.activitySize, (Size{100, 100}));
    EXPECT_EQ(style.fadeDuration, 0.2);
    EXPECT_EQ(style.activityIndicatorColor, Color::white());
    EXPECT_EQ(style.activityBackgroundColor, Color(0, 0, 0, 0.8));
}

TEST(ToastStyleTest, FractionsAreKeptWithinZeroAndOne) {
    struct Case {
        double assigned;
        double stored;
    };
    // Values above 1 store 1, values below 0 store 0, and values inside the range, including the
    // bound 1, are kept.
    for (const auto c : {Case{1.5, 1.0}, Case{-0.2, 0.0}, Case{-1, 0.0}, Case{0.25, 0.25}, Case{1.0, 1.0}}) {
        SCOPED_TRACE(c.assigned);
        ToastStyle style;
        style.setMaxWidthPercentage(c.assigned);
        style.setMaxHeightPercentage(c.assigned);
        // Shadow opacity is a float but is clamped the same way.
        style.setShadowOpacity(static_cast<float>(c.assigned));
        EXPECT_EQ(style.maxWidthPercentage(), c.stored);
        EXPECT_EQ(style.maxHeightPercentage(), c.stored);
        EXPECT_EQ(style.shadowOpacity(), static_cast<float>(c.stored));
    }
}

TEST(ToastManagerTest, SharedSettingsStartAtTheDefaultsAndCopiesOfTheStyleAreIndependent) {
    testing::TestEnvironment env; // resets the shared settings
    auto& manager = ToastManager::shared();
    EXPECT_TRUE(manager.isTapToDismissEnabled);
    EXPECT_FALSE(manager.isQueueEnabled);
    EXPECT_EQ(manager.duration, 2.0);
    EXPECT_EQ(manager.position, ToastPosition::bottom);

    // style is held by value, so changing a copy leaves the shared padding at its default of 10.
    ToastStyle copy = manager.style;
    copy.verticalPadding = 99;
    EXPECT_EQ(manager.style.verticalPadding, 10.0);
    manager.style.setMaxHeightPercentage(1.5); // in place, still clamped
    EXPECT_EQ(manager.style.maxHeightPercentage(), 1.0);
}

class ToastPositionTest : public testing::ToastFixture {};

TEST_F(ToastPositionTest, CentreFollowsThePositionTheSafeAreaAndTheSharedPadding) {
    struct Case {
        ToastPosition position;
        EdgeInsets insets;
        double padding;
        Point expected;
    };
    const EdgeInsets phone{47, 0, 34, 0};
    const Case cases[] = {
        {ToastPosition::top, phone, 10, {195, 77}},
        {ToastPosition::center, phone, 10, {195, 422}},
        {ToastPosition::bottom, phone, 10, {195, 780}},
        // No insets: the lower edge 10 above the bottom, the upper edge 10 below the top.
        {ToastPosition::bottom, {}, 10, {195, 844 - 10 - 20}},
        {ToastPosition::top, {}, 10, {195, 10 + 20}},
        // The shared padding counts, not the toast's own style.
        {ToastPosition::bottom, {}, 30, {195, 844 - 30 - 20}},
    };
    // The toast is 40 points tall, so half its height is 20.
    auto toast = std::make_shared<View>(Rect{0, 0, 300, 40});
    // Top: 47 + 10 + 20 = 77. Bottom: 844 − 34 − 10 − 20 = 780. Center ignores the insets and is
    // half of 844, which is 422.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.position) << " padding " << c.padding);
        host->setSafeAreaInsets(c.insets);
        // The padding is set on the shared style each time, because that is the style centerPoint
        // reads.
        ToastManager::shared().style.verticalPadding = c.padding;
        EXPECT_EQ(centerPoint(c.position, *toast, *host), c.expected);
    }
}

} // namespace
} // namespace zorvane
