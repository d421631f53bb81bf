/*
 * Tests the rating screen RateUsVC presented over a fake chat screen. It covers the layout from
 * the MainChat storyboard, the toast on submitting with no stars, the answer reaching the delegate
 * only after the dismissal finishes, and the delegate being held weakly. Stage builds a window,
 * presents the screen and runs a manual main loop, so animations and toasts move only when a test
 * calls env.advance. FakeChatScreen records each sendFeedbackData call along with whether a screen
 * was still presented. A last test checks the error line logged when an interface file cannot be
 * loaded.
 */
#include "chat/ChatInterfaceFiles.h"
#include "chat/RateUsVC.h"
#include "chat/SendFeedbackProtocol.h"
#include "platform/foundation/Log.h"
#include "platform/runloop/ScopedManualMainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/PresentationLog.h"
#include "platform/ui/StarRatingView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "toolkit/PageControllerVC.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zorvane {
namespace {

// One delegate call. The defaulted equality and the stream operator let tests compare and print
// whole vectors of answers.
struct Answer {
    int rating;
    std::string feedback;
    bool isSkipped;
    bool stillPresented; // whether the rating screen was still up when the answer came
    friend bool operator==(const Answer&, const Answer&) = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << "{" << a.rating << ", \"" << a.feedback << "\", " << a.isSkipped << ", " << a.stillPresented << "}";
}

// Stands in for the chat screen: presents the rating screen and notes each answer.
class FakeChatScreen : public ViewController, public SendFeedbackProtocol {
  public:
    void sendFeedbackData(int rating, const std::string& feedback, bool isSkipped) override {
        // stillPresented is read at call time, so false shows the dismissal had already finished
        // when the answer arrived.
        answers.push_back({rating, feedback, isSkipped, presentedViewController() != nullptr});
    }
    std::vector<Answer> answers;
};

// Every label text under `view` that is not hidden, in tree order.
void collectTexts(const View& view, std::vector<std::string>& texts) {
    // A hidden view hides its whole subtree, so nothing below it is collected.
    if (view.isHidden()) return;
    // Labels whose text is unset are skipped rather than counted as empty.
    if (auto label = dynamic_cast<const Label*>(&view); label && label->text()) texts.push_back(*label->text());
    for (const auto& child : view.subviews())
        collectTexts(*child, texts);
}

std::vector<std::string> textsOn(const View& view) {
    std::vector<std::string> texts;
    collectTexts(view, texts);
    return texts;
}

bool shows(const View& view, const std::string& text) {
    auto texts = textsOn(view);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The chat screen in a window, presenting the rating screen from the library's storyboard.
struct Stage {
    Stage() {
        // The presentation log is shared across tests, so it is cleared before this stage presents
        // anything.
        PresentationLog::shared().clear();
        window->setRootViewController(chat);
        window->makeKeyAndVisible();
        rate = instantiateMainChatScene<RateUsVC>(RateUsVC::sceneIdentifier);
        // If the scene cannot be loaded, rate stays null and setup stops here; each test asserts
        // rate before using it.
        if (!rate) return;
        rate->delegate = chat;
        chat->present(rate, true);
        // One transition's worth of time, so the presentation has finished before the test begins.
        env.advance(ViewController::transitionDuration);
    }
    ~Stage() {
        env.advance(10); // toasts and transitions still under way finish
        // Resets the shared application before the next test builds its own Stage.
        Application::shared().reset();
    }

    // The answer a person gives: a touch on the stars at `stars` (none when 0), `text` typed, then a button.
    void answer(double stars, const std::string& text, bool skip) {
        // touch takes a position in stars from the leading edge, and with fractions off the rating
        // rounds up to whole stars: 3.6 gives 4, 2.2 gives 3, 1.5 gives 2 and 0.5 gives 1.
        if (stars > 0) rate->ratingView.lock()->touch(stars);
        auto field = rate->txtFieldFeedback.lock();
        // Editing begins before typing, as it would after a person taps the field.
        field->userBeginsEditing();
        field->userTypes(text);
        tap(skip);
    }
    // Taps go through the button itself, so the screen's own handler runs.
    void tap(bool skip) { (skip ? rate->buttonSkip : rate->buttonSubmit).lock()->simulateTap(); }

    ScopedManualMainLoop env;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 375, 667});
    std::shared_ptr<FakeChatScreen> chat = std::make_shared<FakeChatScreen>();
    std::shared_ptr<RateUsVC> rate;
};

TEST(RateUsVCTest, ShowsACardWithEmptyStarsAFeedbackFieldAndSkipAndSubmit) {
    Stage stage;
    auto& rate = stage.rate;
    ASSERT_TRUE(rate);
    EXPECT_EQ(stage.chat->presentedViewController(), rate);
    EXPECT_EQ(rate->view()->window(), stage.window);
    auto card = rate->viewRateUS.lock();
    auto stars = rate->ratingView.lock();
    auto field = rate->txtFieldFeedback.lock();
    auto skip = rate->buttonSkip.lock();
    auto submit = rate->buttonSubmit.lock();
    ASSERT_TRUE(card && stars && field && skip && submit);

    EXPECT_EQ(card->superview(), rate->view());
    for (View* v : std::initializer_list<View*>{stars.get(), field.get(), skip.get(), submit.get()})
        EXPECT_EQ(v->superview().get(), card.get());
    EXPECT_EQ(card->layer().cornerRadius(), 20);
    EXPECT_EQ(skip->layer().cornerRadius(), 5);
    EXPECT_EQ(submit->layer().cornerRadius(), 5);

    EXPECT_EQ(stars->rating(), 0);
    ASSERT_EQ(stars->stars().size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stars->fill(i), 0) << i;
    EXPECT_FALSE(stars->allowsFractions()); // the storyboard allows them; the screen switches them off
    EXPECT_TRUE(stars->isEditable());

    EXPECT_EQ(skip->currentTitle(), "Skip");
    EXPECT_EQ(submit->currentTitle(), "Submit");
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(field->placeholder(), "Write your feedback here (optional)");
    EXPECT_TRUE(shows(*card, "Rate your experience"));
    EXPECT_EQ(rate->modalPresentationStyle(), ModalPresentationStyle::overFullScreen); // the chat stays behind
}

TEST(RateUsVCTest, SubmitWithoutStarsShowsTheToastAndKeepsTheScreen) {
    Stage stage;
    ASSERT_TRUE(stage.rate);
    // No stars, then Submit: the toast appears and the screen stays, and the typed text stays in
    // the field for the later submit.
    stage.answer(0, "no stars", false);
    EXPECT_TRUE(shows(*stage.rate->view(), "Please rate before submit"));
    stage.env.advance(3); // the toast fades out and goes; nothing else happens meanwhile
    EXPECT_FALSE(shows(*stage.rate->view(), "Please rate before submit"));
    EXPECT_EQ(stage.chat->presentedViewController(), stage.rate);
    EXPECT_TRUE(stage.chat->answers.empty());

    // With a star chosen now, the same screen is answered.
    stage.rate->ratingView.lock()->touch(0.5);
    stage.tap(false);
    stage.env.advance(ViewController::transitionDuration);
    // The text typed before the refused submit is still sent, and stillPresented is false because
    // the answer waits for the dismissal.
    EXPECT_EQ(stage.chat->answers, (std::vector<Answer>{{1, "no stars", false, false}}));
}

TEST(RateUsVCTest, AnAnswerDismissesTheScreenFirstAndReachesTheChatOnce) {
    struct Case {
        const char* name;
        double touchAt; // in stars from the leading edge; 0 for no touch
        std::string text;
        bool skip;
        Answer expected;
    };
    const Case cases[] = {
        {"submit with 4 stars and text", 3.6, "Quick and helpful", false, {4, "Quick and helpful", false, false}},
        {"submit with an empty field", 2.2, "", false, {3, "", false, false}},
        {"skip passes the stars and text it holds", 1.5, "meh", true, {2, "meh", true, false}},
        {"skip without stars", 0, "", true, {0, "", true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage;
        ASSERT_TRUE(stage.rate);
        ScopedLogCapture log; // the platform's note on the refused second dismissal
        stage.answer(c.touchAt, c.text, c.skip);
        stage.tap(c.skip); // a second tap while the screen goes changes nothing
        // Just short of one transition no answer has arrived; the remaining 0.01 finishes the
        // dismissal and delivers it.
        stage.env.advance(ViewController::transitionDuration - 0.01);
        EXPECT_TRUE(stage.chat->answers.empty()); // not before the dismissal has finished
        stage.env.advance(0.01);
        EXPECT_EQ(stage.chat->answers, (std::vector<Answer>{c.expected}));
        EXPECT_EQ(stage.chat->presentedViewController(), nullptr);
        EXPECT_EQ(stage.rate->view()->superview(), nullptr);
        // Five more seconds let any late duplicate from the second tap show up as a second answer.
        stage.env.advance(5);
        EXPECT_EQ(stage.chat->answers.size(), 1u);
    }
}

TEST(RateUsVCTest, TheScreenDoesNotKeepItsDelegateAlive) {
    Stage stage;
    ASSERT_TRUE(stage.rate);
    {
        // The only strong reference to this delegate ends with the block, so a weakly held
        // delegate must now be expired.
        auto shortLived = std::make_shared<FakeChatScreen>();
        stage.rate->delegate = shortLived;
    }
    EXPECT_TRUE(stage.rate->delegate.expired());

    // Answered with its delegate gone: dismissed, one line on the console, no crash.
    ScopedLogCapture log;
    // Skip with no delegate still dismisses the screen; the fake chat gets nothing because it is
    // no longer the delegate.
    stage.tap(true);
    stage.env.advance(ViewController::transitionDuration);
    EXPECT_EQ(stage.chat->presentedViewController(), nullptr);
    EXPECT_TRUE(stage.chat->answers.empty());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"RateUsVC: no one to receive the rating"}));
}

// Each case fails to load one interface file and expects no screen plus exactly one log line
// naming the file and the reason.
TEST(MainChatStoryboardTest, AMissingFileSceneOrClassGivesAnErrorLineAndNoScreen) {
    ScopedManualMainLoop env;
    testing::ScratchDirectory empty;
    // A bundle rooted at an empty scratch directory, so no interface file can be found in it.
    Bundle noResources(empty.path());
    struct Case {
        const char* name;
        std::function<bool()> instantiate;
        std::string line;
    };
    const Case cases[] = {
        {"no storyboard", [&] { return !instantiateMainChatScene<RateUsVC>("RateUsVC", noResources); },
         "Interface file not loaded: MainChat.storyboard.json: not in the bundle"},
        {"no such scene", [] { return !instantiateMainChatScene("NoSuchScene"); },
         "Interface file not loaded: MainChat.storyboard.json: no scene \"NoSuchScene\""},
        {"another class", [] { return !instantiateMainChatScene<PageControllerVC>("RateUsVC"); },
         "Interface file not loaded: MainChat scene \"RateUsVC\" is a RateUsVC, not a PageControllerVC"},
        {"no nib", [&] { return !loadChatNib("TopicsCollectionViewCell", noResources); },
         "Interface file not loaded: TopicsCollectionViewCell.nib.json: not in the bundle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLogCapture log;
        EXPECT_TRUE(c.instantiate());
        EXPECT_EQ(log.lines(), (std::vector<std::string>{c.line}));
    }
}

} // namespace
} // namespace zorvane
