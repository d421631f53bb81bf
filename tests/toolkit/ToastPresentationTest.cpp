/*
 * Tests how toasts are built, positioned, timed, queued, tapped and hidden on the fixture's host.
 * A toast fades in over 0.2 seconds, stays for its duration, then fades out over 0.2 seconds, and
 * only after that tells its completion whether a tap ended it. With queueing off, every toast goes
 * on the host at once. With queueing on, a toast waits while another is active, and one waiting
 * toast comes on for each toast that leaves. ToastManager's shared settings are read at the moment
 * a toast is requested.
 */
#include "ToastTestSupport.h"

#include "platform/foundation/Log.h"
#include "platform/media/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "toolkit/ToastActivity.h"
#include "toolkit/ToastPresentation.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorvane {
namespace {

using Toasts = std::vector<std::shared_ptr<View>>;

class ToastPresentationTest : public testing::ToastFixture {
  protected:
    // Requests a toast and returns the view it put on screen (or that waits in the queue).
    std::shared_ptr<View> request(const std::string& message, std::vector<std::string>* ends = nullptr,
                                  std::optional<double> duration = std::nullopt) {
        // std::get throws if building did not produce a view, which makes the test fail.
        auto built = toastViewForMessage(*host, message, std::nullopt, nullptr, ToastManager::shared().style);
        auto toast = std::get<std::shared_ptr<View>>(built);
        showToast(*host, toast, duration.value_or(ToastManager::shared().duration), ToastManager::shared().position,
                  [ends, message](bool didTap) {
                      // Each completion appends the message followed by tapped or ended, so a test
                      // can check the order and the tap flag together.
                      if (ends) ends->push_back(message + (didTap ? " tapped" : " ended"));
                  });
        return toast;
    }
    bool onScreen(const std::shared_ptr<View>& toast) const { return toast->superview() == host; }
    static bool tap(const std::shared_ptr<View>& toast) {
        // Taps through the first tap recognizer; a toast shown without tap-to-dismiss has none, so
        // this returns false.
        for (const auto& recognizer : toast->gestureRecognizers())
            if (auto tapper = std::dynamic_pointer_cast<TapGestureRecognizer>(recognizer)) return tapper->simulateTap();
        return false;
    }
    static std::shared_ptr<const Image> pixel() { return Image::make(1, 1, {0, 0, 0, 255}); }
};

TEST_F(ToastPresentationTest, ToastFadesInStaysTwoSecondsAndFadesOut) {
    auto toast = request("hello", &ends);
    EXPECT_TRUE(onScreen(toast));
    // At the bottom position the centre is the host height, 844, minus the 10-point padding minus
    // half the toast's height.
    EXPECT_EQ(toast->center(), (Point{195, 844 - 10 - toast->frame().height() / 2}));

    env.advance(0.2 + 2.0 - 0.01); // faded in, then on screen for the duration
    EXPECT_TRUE(onScreen(toast));
    // At 2.19 s the fade-in finished at 0.2 s and the 2-second timer has not yet fired.
    EXPECT_EQ(toast->alpha(), 1.0);
    env.advance(0.02); // the timer fired: fading out
    EXPECT_TRUE(onScreen(toast));
    // Alpha already reads 0 during the fade-out, while the toast is still a subview.
    EXPECT_EQ(toast->alpha(), 0.0);
    EXPECT_TRUE(ends.empty());
    env.advance(0.2);
    EXPECT_FALSE(onScreen(toast));
    // The completion runs only after the fade-out ends, at 2.4 s.
    EXPECT_EQ(ends, (std::vector<std::string>{"hello ended"}));
}

TEST_F(ToastPresentationTest, WithoutQueueingToastsOverlapTheLatestOnTop) {
    auto first = request("first");
    auto second = request("second");
    EXPECT_TRUE(onScreen(first));
    EXPECT_TRUE(onScreen(second));
    // Both toasts sit at the same bottom point; the later one is added last, so it is drawn on
    // top.
    EXPECT_EQ(first->center(), second->center());
    EXPECT_EQ(host->subviews().back(), second);
}

TEST_F(ToastPresentationTest, QueuedToastsFollowOneAnotherInOrderAtTheirOwnPointsAndDurations) {
    ToastManager::shared().isQueueEnabled = true;
    auto first = request("first", &ends);
    ToastManager::shared().position = ToastPosition::top; // computed when handed over, not when shown
    auto second = request("second", &ends, 1.0);
    auto third = request("third", &ends);
    EXPECT_FALSE(onScreen(second));
    EXPECT_FALSE(onScreen(third));

    // The first toast leaves at 0.2 + 2.0 + 0.2 = 2.4 s, and only then does the second come on.
    env.advance(2.4); // the first is gone
    EXPECT_EQ(ends, (std::vector<std::string>{"first ended"}));
    EXPECT_TRUE(onScreen(second));
    EXPECT_FALSE(onScreen(third));
    // The second toast uses the top position, which was set before it was requested: 10 plus half
    // its height.
    EXPECT_EQ(second->center().y, 10 + second->frame().height() / 2);

    env.advance(0.2 + 1.0 + 0.2); // the second's own duration
    EXPECT_EQ(ends, (std::vector<std::string>{"first ended", "second ended"}));
    EXPECT_TRUE(onScreen(third));
    // The third toast keeps the manager's 2-second duration, so it takes another 2.4 s.
    env.advance(2.4);
    EXPECT_EQ(ends, (std::vector<std::string>{"first ended", "second ended", "third ended"}));
}

TEST_F(ToastPresentationTest, TapDismissesAndReportsTheTap) {
    auto toast = request("hello", &ends);
    env.advance(1.0);
    // At 1.0 s the toast is fully shown, so the tap starts its fade-out.
    ASSERT_TRUE(tap(toast));
    env.advance(0.2);
    EXPECT_FALSE(onScreen(toast));
    EXPECT_EQ(ends, (std::vector<std::string>{"hello tapped"}));
    env.advance(5); // the old timer does not report it again
    EXPECT_EQ(ends.size(), 1u);
}

TEST_F(ToastPresentationTest, TapOnAFadingToastHidesItOnlyOnce) {
    ToastManager::shared().isQueueEnabled = true;
    auto first = request("first", &ends);
    auto second = request("second", &ends);
    auto third = request("third", &ends);
    env.advance(2.25); // the first is fading out
    // The timer fired at 2.2 s, so the first toast is mid-fade; neither the tap nor hideToast
    // starts a second hide, and it reports ended, not tapped.
    ASSERT_TRUE(tap(first));
    hideToast(*host, *first);
    env.advance(0.3);
    // There is only one report by 2.55 s; the second toast came on at 2.4 s.
    EXPECT_EQ(ends, (std::vector<std::string>{"first ended"}));
    EXPECT_TRUE(onScreen(second));
    EXPECT_FALSE(onScreen(third)); // one leaving toast brings on one waiting toast
}

TEST_F(ToastPresentationTest, TapsAreIgnoredWhenTapToDismissWasOffAsTheToastAppeared) {
    ToastManager::shared().isTapToDismissEnabled = false;
    auto toast = request("hello");
    ToastManager::shared().isTapToDismissEnabled = true;
    // The recognizer is added only if tap-to-dismiss is on when the toast is shown, so turning it
    // on later changes nothing.
    EXPECT_FALSE(tap(toast));
    EXPECT_TRUE(toast->gestureRecognizers().empty());
    env.advance(1.0);
    EXPECT_TRUE(onScreen(toast));
}

TEST_F(ToastPresentationTest, CompletionTellsWhetherATapEndedTheToast) {
    struct Case {
        const char* how;
        std::function<void(View& host, const std::shared_ptr<View>& toast)> end;
        bool expectedTap;
    };
    const Case cases[] = {
        {"timer", [](View&, const std::shared_ptr<View>&) {}, false},
        {"tap", [](View&, const std::shared_ptr<View>& t) { tap(t); }, true},
        {"hideToast()", [](View& h, const std::shared_ptr<View>&) { hideToast(h); }, false},
        {"hideToast(toast)", [](View& h, const std::shared_ptr<View>& t) { hideToast(h, *t); }, false},
        {"hideAllToasts", [](View& h, const std::shared_ptr<View>&) { hideAllToasts(h, false, true); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        std::vector<bool> taps;
        // makeToast takes the manager's defaults for the unset arguments; each case ends the toast
        // 0.5 s in, then waits long enough for any timer and fade to finish.
        makeToast(*host, "m200", std::nullopt, std::nullopt, std::nullopt, nullptr, std::nullopt,
                  [&](bool didTap) { taps.push_back(didTap); });
        env.advance(0.5);
        c.end(*host, host->subviews().back());
        env.advance(3);
        // There is exactly one report per toast, and it is true only when a tap ended the toast.
        EXPECT_EQ(taps, std::vector<bool>{c.expectedTap});
        // The host is empty again, so the next case starts clean.
        EXPECT_TRUE(host->subviews().empty());
    }
}

TEST_F(ToastPresentationTest, HideToastTakesOffTheOldestAndLeavesWaitingToastsQueued) {
    auto older = request("older");
    auto newer = request("newer");
    // With no toast named, hideToast takes off the oldest toast on screen.
    hideToast(*host);
    env.advance(0.2);
    EXPECT_FALSE(onScreen(older));
    EXPECT_TRUE(onScreen(newer));

    ToastManager::shared().isQueueEnabled = true;
    auto waiting = request("waiting");
    hideToast(*host, *waiting); // not active: stays queued
    env.advance(0.2);
    EXPECT_FALSE(onScreen(waiting));
    // Hiding the active toast brings on the waiting one once its fade ends.
    hideToast(*host, *newer);
    env.advance(0.2);
    EXPECT_TRUE(onScreen(waiting));
}

TEST_F(ToastPresentationTest, HideAllBringsOnOneWaitingToastPerHiddenToastUnlessTheQueueIsCleared) {
    struct Case {
        bool clearQueue;
        std::vector<std::string> onScreenAfter;
    };
    for (const auto& c : {Case{false, {"b", "c"}}, Case{true, {}}}) {
        SCOPED_TRACE(c.clearQueue);
        ToastManager::shared().isQueueEnabled = false;
        ends.clear();
        // a1 and a2 are shown at once with queueing off; b, c and d are requested after queueing
        // is turned on and wait behind them.
        auto a1 = request("a1");
        auto a2 = request("a2");
        ToastManager::shared().isQueueEnabled = true;
            std::map<std::string, std::shared_ptr<View>> toasts{{"b", request("b", &ends)}, {"c", request("c", &ends)},
                                                            {"d", request("d", &ends)}};
        // Two shown toasts are hidden, so without clearing, the first two waiting toasts, b and c,
        // come on; clearing the queue drops all three.
        hideAllToasts(*host, false, c.clearQueue);
        env.advance(0.2);
        std::vector<std::string> shown;
        // The map is ordered by name, so shown lists b, c and d in that order.
        for (const auto& [name, toast] : toasts)
            if (onScreen(toast)) shown.push_back(name);
        EXPECT_EQ(shown, c.onScreenAfter);
        // Clears everything, queue included, so that the next case starts with an empty host.
        hideAllToasts(*host, false, true);
        env.advance(1);
        EXPECT_TRUE(host->subviews().empty());
        EXPECT_EQ(ends.size(), c.onScreenAfter.size()); // cleared toasts never report
    }
}

TEST_F(ToastPresentationTest, LayoutOfImageTitleAndMessage) {
    struct Case {
        const char* name;
        std::optional<std::string> message;
        std::optional<std::string> title;
        bool image;
        Size toast;
        std::optional<Rect> messageFrame;
        std::optional<Rect> titleFrame;
    };
    const Case cases[] = {
        {"message alone", "m200", std::nullopt, false, {220, 39}, Rect{10, 10, 200, 19}, std::nullopt},
        {"message and image", "m150", std::nullopt, true, {260, 100}, Rect{100, 10, 150, 40}, std::nullopt},
        {"title alone", std::nullopt, "title", false, {140, 39}, std::nullopt, Rect{10, 10, 120, 19}},
        {"title above message", "m200", "title", false, {220, 68}, Rect{10, 39, 200, 19}, Rect{10, 10, 200, 19}},
        // A message is cut to its maximum width (390 × 0.8 - 80 with the image); a title is not.
        {"wide message", "wide", std::nullopt, true, {342, 100}, Rect{100, 10, 232, 19}, std::nullopt},
        {"wide title", std::nullopt, "wide", false, {520, 39}, std::nullopt, Rect{10, 10, 500, 19}},
        {"empty message", "", std::nullopt, false, {20, 20}, Rect{10, 10, 0, 0}, std::nullopt},
        {"image alone", std::nullopt, std::nullopt, true, {100, 100}, std::nullopt, std::nullopt},
    };
    // Padding is 10 on every side: a message alone is 200 + 20 by 19 + 20; with the image the
    // message starts at 10 + 80 + 10 = 100, and the toast is 100 + 150 + 10 wide and 80 + 20 tall;
    // a title above a message puts the message at 10 + 19 + 10 = 39, giving a height of 68.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh default ToastStyle is passed, so changes to the shared style do not affect these
        // sizes.
        auto built = toastViewForMessage(*host, c.message, c.title, c.image ? pixel() : nullptr, ToastStyle());
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<View>>(built));
        auto toast = std::get<std::shared_ptr<View>>(built);
        EXPECT_EQ(toast->frame(), (Rect{{0, 0}, c.toast}));
        std::optional<Rect> messageFrame, titleFrame, imageFrame;
        for (const auto& sub : toast->subviews()) {
            if (auto label = std::dynamic_pointer_cast<Label>(sub))
                (label->font().weight() == Font::Weight::bold ? titleFrame : messageFrame) = label->frame();
            if (std::dynamic_pointer_cast<ImageView>(sub)) imageFrame = sub->frame();
        }
        EXPECT_EQ(messageFrame, c.messageFrame);
        EXPECT_EQ(titleFrame, c.titleFrame);
        // An image, when present, is placed at the padding corner at the default 80×80 size.
        EXPECT_EQ(imageFrame, c.image ? std::optional<Rect>(Rect{10, 10, 80, 80}) : std::nullopt);
    }
}

TEST_F(ToastPresentationTest, NothingToShowPrintsAndShowsNothing) {
    CapturingSink& log = env.log();
    bool called = false;
    makeToast(*host, std::nullopt, std::nullopt, std::nullopt, std::nullopt, nullptr, std::nullopt,
              [&](bool) { called = true; });
    // A second call with a duration and a point also shows nothing and logs its own error line.
    makeToast(*host, std::nullopt, 1.0, Point{10, 10}, std::nullopt, nullptr, std::nullopt, [&](bool) { called = true; });
    env.advance(5);
    EXPECT_FALSE(called);
    EXPECT_TRUE(host->subviews().empty());
    // Each empty call writes one error line to the log and never calls its completion.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Error: message, title, and image are all nil",
                                                     "Error: message, title, and image cannot all be nil"}));
}

TEST_F(ToastPresentationTest, ShadowOfAToastIsBlackWhateverTheStyleSays) {
    auto& style = ToastManager::shared().style;
    style.displayShadow = true;
    style.shadowColor = Color::red();
    makeToast(*host, "m200");
    makeToastActivity(*host, ToastPosition::center);
    ASSERT_EQ(host->subviews().size(), 2u);
    // The toast's shadow is black with radius 6, ignoring the red style colour, while the activity
    // box uses the style's colour.
    EXPECT_EQ(host->subviews()[0]->layer().shadowColor(), Color::black());
    EXPECT_EQ(host->subviews()[0]->layer().shadowRadius(), 6.0);
    EXPECT_EQ(host->subviews()[1]->layer().shadowColor(), Color::red());
    // Removes both views, indicator included, so that nothing is left fading.
    hideAllToasts(*host, true, true);
}

TEST_F(ToastPresentationTest, OneCallMakeRunsItsCompletionAfterItsOwnDelay) {
    bool done = false;
    // The 5 passed here is the delay before the completion runs; the toast itself keeps the
    // manager's 2-second duration.
    make(*host, "hello", 5, [&] { done = true; });
    env.advance(2.41); // the toast keeps the manager's duration
    EXPECT_TRUE(host->subviews().empty());
    EXPECT_FALSE(done);
    // By 5.01 s the completion has run.
    env.advance(2.6);
    EXPECT_TRUE(done);
}

} // namespace
} // namespace zorvane
