/*
 * Tests SwitchButton, which flips a boolean status on each completed touch, shows its on or off
 * image, records a heavy impact for each touch that flips it and cross-fades its image whenever
 * its status is set. The fixture writes the host's two images into a scratch directory and makes
 * that directory the main bundle root. It keeps every button alive and, when the test ends,
 * advances the loop by the cross-fade duration. Touch tests either call touchesBegan, touchesEnded
 * and touchesCancelled directly or use simulateTap.
 */
#include "toolkit/SwitchButton.h"

#include "platform/foundation/Bundle.h"
#include "support/ScratchDirectory.h"
#include "platform/media/Image.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/ImpactFeedback.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace zorvane {
namespace {

// Writes a 2×2 opaque image, with every pixel at the given red value, as a PNG, so that the two
// host images differ.
void writePng(const std::filesystem::path& path, std::uint8_t red) {
    auto image = Image::make(2, 2, Bytes{red, 0, 0, 255, red, 0, 0, 255, red, 0, 0, 255, red, 0, 0, 255});
    auto png = image->pngData();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                                static_cast<std::streamsize>(png->size()));
}

class SwitchButtonTest : public ::testing::Test {
  protected:
    ~SwitchButtonTest() override {
        // This runs in the destructor body, before buttons_ is destroyed, so the buttons are still
        // alive when their fades end.
        loop_.advance(SwitchButton::crossFadeDuration); // lets every cross-fade finish
    }

    // The host's bundle with both images.
    void provideHostImages() {
        std::filesystem::create_directories(host_.path() / "images");
        writePng(host_.path() / "images" / "img_yes.png", 200);
        writePng(host_.path() / "images" / "img_no.png", 50);
        // The button reads its images from the main bundle, so the root must be set before make is
        // called.
        Bundle::main().setRoot(host_.path());
    }

    // Kept to the end of the test, so that their cross-fades can finish.
    std::shared_ptr<SwitchButton> make(Rect frame = {}) {
        buttons_.push_back(std::make_shared<SwitchButton>(frame));
        return buttons_.back();
    }

    testing::TestEnvironment loop_;
    testing::ScratchDirectory host_;
    std::vector<std::shared_ptr<SwitchButton>> buttons_;
};

TEST_F(SwitchButtonTest, StartsOffShowingTheHostsOffImage) {
    provideHostImages();
    auto button = make({0, 0, 40, 20});
    EXPECT_FALSE(button->status());
    ASSERT_TRUE(button->onImage());
    ASSERT_TRUE(button->offImage());
    // A new button is off, so its normal-state image is the off image.
    EXPECT_EQ(button->image(Control::normal), button->offImage());
    EXPECT_EQ(button->frame(), (Rect{0, 0, 40, 20}));
    // Creating a button gives no haptic feedback.
    EXPECT_TRUE(ImpactFeedback::recordedImpacts().empty());
}

TEST_F(SwitchButtonTest, EachEndedTouchTapsOnceAndFlips) {
    provideHostImages();
    auto button = make();
    button->simulateTap();
    EXPECT_TRUE(button->status());
    EXPECT_EQ(button->image(Control::normal), button->onImage());
    // One heavy impact is recorded per flip, so after two taps there are two entries.
    EXPECT_EQ(ImpactFeedback::recordedImpacts(), std::vector<ImpactFeedback::Style>{ImpactFeedback::Style::heavy});
    button->simulateTap();
    EXPECT_FALSE(button->status());
    EXPECT_EQ(button->image(Control::normal), button->offImage());
    EXPECT_EQ(ImpactFeedback::recordedImpacts().size(), 2u);
}

TEST_F(SwitchButtonTest, ATouchEndingOutsideFlipsButACancelledOneDoesNot) {
    auto button = make();
    int outside = 0;
    button->addHandler([&](Control&) { ++outside; }, Control::touchUpOutside);
    button->touchesBegan();
    // touchesEnded(false) is a touch that ends outside; it still flips the status and fires
    // touchUpOutside once.
    button->touchesEnded(false);
    EXPECT_TRUE(button->status());
    EXPECT_EQ(outside, 1);
    button->touchesBegan();
    // A cancelled touch neither flips the status nor adds an impact, so only the first touch's
    // impact is recorded.
    button->touchesCancelled();
    EXPECT_TRUE(button->status());
    EXPECT_EQ(ImpactFeedback::recordedImpacts().size(), 1u);
}

TEST_F(SwitchButtonTest, TouchActionsSeeTheStateFromBeforeTheTouch) {
    auto button = make();
    std::vector<bool> seen;
    // The handlers read status at the moment they are called and see false, then true, so the flip
    // happens after the actions run.
    button->addHandler([&](Control& sender) { seen.push_back(static_cast<SwitchButton&>(sender).status()); },
                       Control::touchUpInside | Control::valueChanged);
    button->simulateTap();
    button->simulateTap();
    EXPECT_EQ(seen, (std::vector<bool>{false, true})); // and no value-changed of its own
}

TEST_F(SwitchButtonTest, SettingTheSameStateCrossFadesAgainWithoutATap) {
    auto button = make();
    AnimationLog::shared().clear();
    // The button starts off, so setting false changes nothing, yet one transition is still logged.
    button->setStatus(false);
    ASSERT_EQ(AnimationLog::shared().entries().size(), 1u);
    const auto& fade = AnimationLog::shared().entries()[0];
    EXPECT_EQ(fade.kind, AnimationLog::Kind::transition);
    // The cross-fade lasts 0.1 seconds.
    EXPECT_EQ(fade.duration, 0.1);
    EXPECT_EQ(fade.options & AnimationOption::transitionMask, AnimationOption::transitionCrossDissolve);
    EXPECT_EQ(fade.detail, "SwitchButton");
    EXPECT_TRUE(ImpactFeedback::recordedImpacts().empty());
}

TEST_F(SwitchButtonTest, WithoutHostImagesItShowsNothingButStillFlips) {
    // With no bundle root the images cannot be found, so both stay null.
    Bundle::main().setRoot(std::nullopt);
    auto button = make();
    EXPECT_EQ(button->onImage(), nullptr);
    EXPECT_EQ(button->offImage(), nullptr);
    // toggle flips the status even though there is no image to show.
    button->toggle();
    EXPECT_TRUE(button->status());
    EXPECT_EQ(button->image(Control::normal), nullptr);
}

TEST_F(SwitchButtonTest, NewImagesShowFromTheNextUpdate) {
    auto button = make();
    auto image = Image::make(1, 1, Bytes{1, 2, 3, 255});
    button->setOffImage(image);
    // setOffImage only stores the image; the shown image changes once update runs.
    EXPECT_EQ(button->image(Control::normal), nullptr);
    button->update();
    EXPECT_EQ(button->image(Control::normal), image);
}

TEST_F(SwitchButtonTest, ADisabledButtonTakesNoTouch) {
    auto button = make();
    button->setEnabled(false);
    // A touch that ends inside a disabled button neither flips it nor records feedback.
    button->touchesEnded(true);
    EXPECT_FALSE(button->status());
    EXPECT_TRUE(ImpactFeedback::recordedImpacts().empty());
}

} // namespace
} // namespace zorvane
