/*
 * Exercises view controller lifecycle and modal presentation against the simulated clock and run
 * loop of TestEnvironment. RecordingScreen writes each lifecycle callback as "name.callback" into
 * a shared Journal, so a test can assert the exact interleaving of callbacks across several
 * controllers. Stage builds a window with a chat screen as root, and most tests start from it.
 * Completions and alert handlers are checked to run only after the transition time has passed on
 * the environment's clock. The shared PresentationLog is checked for what each present, dismiss or
 * refusal recorded.
 */
#include "platform/foundation/Log.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageViewController.h"
#include "platform/ui/PresentationLog.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane {
namespace {

using Journal = std::vector<std::string>;

class RecordingScreen : public ViewController {
  public:
    // Holds a reference to the journal, so the Journal must outlive the screen. In Stage, journal
    // is declared before chat, so it is built first and destroyed last.
    RecordingScreen(std::string name, Journal& journal) : name_(std::move(name)), journal_(journal) {}
    void viewDidLoad() override { note("viewDidLoad"); }
    void viewWillAppear(bool) override { note("viewWillAppear"); }
    void viewDidAppear(bool) override { note("viewDidAppear"); }
    void viewWillDisappear(bool) override { note("viewWillDisappear"); }
    void viewDidDisappear(bool) override { note("viewDidDisappear"); }

  private:
    void note(const char* what) { journal_.push_back(name_ + "." + what); }
    std::string name_;
    Journal& journal_;
};

// Member order matters here. env is declared first, so the environment exists before the window
// and screen are built, and it is destroyed after them.
struct Stage {
    testing::TestEnvironment env;
    Journal journal;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 375, 667});
    std::shared_ptr<RecordingScreen> chat = std::make_shared<RecordingScreen>("chat", journal);
    Stage() {
        window->setRootViewController(chat);
        // Setting the root and showing the window load chat and make it appear, which gives the
        // three entries the presentation test expects first.
        window->makeKeyAndVisible();
    }
};

TEST(ViewControllerTest, ViewIsMadeOnFirstUseAndLoadedOnce) {
    testing::TestEnvironment env;
    Journal journal;
    auto screen = std::make_shared<RecordingScreen>("s", journal);
    EXPECT_FALSE(screen->isViewLoaded());
    EXPECT_TRUE(journal.empty());
    // Asking for the view loads it on first use. The second call returns the same view and does
    // not call viewDidLoad again.
    auto view = screen->view();
    EXPECT_EQ(screen->view(), view);
    EXPECT_EQ(journal, (Journal{"s.viewDidLoad"}));
}

TEST(ViewControllerTest, PresentAndDismissRunCallbacksThenCompletionsAfterTheTransition) {
    // The same sequence runs with and without animation. A fresh Stage for each pass gives a new
    // environment, window and journal, and the later check that the log holds exactly two entries
    // relies on each pass starting from an empty log.
    for (bool animated : {true, false}) {
        Stage stage;
        EXPECT_EQ(stage.journal, (Journal{"chat.viewDidLoad", "chat.viewWillAppear", "chat.viewDidAppear"}));
        EXPECT_EQ(stage.window->rootView(), stage.chat->view());
        stage.journal.clear();

        auto preview = std::make_shared<RecordingScreen>("preview", stage.journal);
        ASSERT_TRUE(stage.chat->present(preview, animated, [&] { stage.journal.push_back("presented"); }));
        EXPECT_EQ(stage.chat->presentedViewController(), preview);
        EXPECT_EQ(preview->presentingViewController(), stage.chat);
        // present runs the will-callbacks at once: the new screen loads and will appear before the
        // presenting one is told it will disappear. No did-callback has run yet.
        EXPECT_EQ(stage.journal, (Journal{"preview.viewDidLoad", "preview.viewWillAppear", "chat.viewWillDisappear"}));
        EXPECT_EQ(stage.journal.size(), 3u); // the completion waits for the transition
        if (animated) {
            // An animated transition lasts 0.3 seconds here. At 0.29 nothing more has happened,
            // and the last 0.01 lets it finish.
            stage.env.advance(0.29);
            EXPECT_EQ(stage.journal.size(), 3u);
            stage.env.advance(0.01);
        }
        // Draining the loop delivers the queued did-callbacks and then the completion, so
        // "presented" is the last entry and the preview now belongs to the window.
        stage.env.runUntilIdle();
        EXPECT_EQ(stage.journal.back(), "presented");
        EXPECT_EQ(preview->window(), stage.window);
        stage.journal.clear();

        preview->dismiss(animated, [&] { stage.journal.push_back("dismissed"); }); // from the presented side
        stage.env.advance(animated ? 0.3 : 0);
        stage.env.runUntilIdle();
        // Dismissal mirrors presentation: both will-callbacks, then both did-callbacks, then the
        // completion. The preview's view is then removed from the tree.
        EXPECT_EQ(stage.journal, (Journal{"preview.viewWillDisappear", "chat.viewWillAppear", "preview.viewDidDisappear",
                                          "chat.viewDidAppear", "dismissed"}));
        EXPECT_EQ(stage.chat->presentedViewController(), nullptr);
        EXPECT_EQ(preview->view()->superview(), nullptr);

        // The shared log records one entry per request, with its kind and whether it was animated.
        const auto& log = PresentationLog::shared().entries();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].kind, PresentationLog::Kind::present);
        EXPECT_EQ(log[1].kind, PresentationLog::Kind::dismiss);
        EXPECT_EQ(log[0].animated, animated);
    }
}

TEST(ViewControllerTest, PresentationIsRefusedWhilePresentingOrOutsideAWindow) {
    Stage stage;
    CapturingSink& console = stage.env.log();
    console.clear();
    auto first = std::make_shared<RecordingScreen>("first", stage.journal);
    auto second = std::make_shared<RecordingScreen>("second", stage.journal);
    auto offscreen = std::make_shared<RecordingScreen>("offscreen", stage.journal);
    bool completed = false;
    ASSERT_TRUE(stage.chat->present(first, true));
    EXPECT_FALSE(stage.chat->present(second, true, [&] { completed = true; })); // still presenting
    EXPECT_FALSE(offscreen->present(second, false, [&] { completed = true; }));  // no window
    // A whole second later, neither refused completion has run. Each refusal wrote one console
    // line, and the last log entry is a refusal.
    stage.env.advance(1);
    EXPECT_FALSE(completed);
    EXPECT_EQ(console.lines().size(), 2u);
    EXPECT_EQ(PresentationLog::shared().entries().back().kind, PresentationLog::Kind::refused);

    // Presenting from the presented controller is fine, and dismissing the first takes both away.
    ASSERT_TRUE(first->present(second, false));
    stage.env.runUntilIdle();
    stage.chat->dismiss(false);
    stage.env.runUntilIdle();
    EXPECT_EQ(first->presentedViewController(), nullptr);
    EXPECT_EQ(second->view()->superview(), nullptr);
    // Once the chain is gone, chat can present again, even second, which belonged to the removed
    // chain.
    EXPECT_TRUE(stage.chat->present(second, false));
}

TEST(AlertControllerTest, TapDismissesThenRunsTheHandler) {
    Stage stage;
    // The title is replaced after construction through the generic property key attributedTitle,
    // and the title label is checked to show it.
    auto alert = std::make_shared<AlertController>("Oooooops!", "Something went wrong", AlertController::Style::alert);
    alert->addAction(AlertAction("Cancel", AlertAction::Style::destructive,
                                 [&](const AlertAction& a) { stage.journal.push_back("handler " + *a.title()); }));
    AttributedString title("Oooooops!", {.font = Font::system(18, Font::Weight::heavy), .foregroundColor = Color::systemRed()});
    ASSERT_TRUE(alert->setProperty("attributedTitle", title));
    ASSERT_TRUE(stage.chat->present(alert, true));
    stage.env.advance(0.3);
    EXPECT_EQ(alert->titleLabel()->attributedText(), title);

    // Three plain views deep; screens colour the innermost.
    auto innermost = alert->view()->subviews().at(0)->subviews().at(0)->subviews().at(0);
    // contentView is the innermost of the three nested views, reached through the first subview at
    // each level.
    EXPECT_EQ(innermost, alert->contentView());

    stage.journal.clear();
    // tap matches an action by its title. An unknown title returns false and does nothing.
    EXPECT_FALSE(alert->tap("OK"));
    ASSERT_TRUE(alert->tap("Cancel"));
    EXPECT_TRUE(stage.journal.empty()); // the handler waits for the dismissal
    // The handler runs only once the 0.3-second dismissal completes, and by then nothing is
    // presented.
    stage.env.advance(0.3);
    EXPECT_EQ(stage.journal, (Journal{"handler Cancel"}));
    EXPECT_EQ(stage.chat->presentedViewController(), nullptr);
}

TEST(PageViewControllerTest, SwipesAskTheDataSourceAndTellTheDelegate) {
    Stage stage;
    // Acts as both data source and delegate. at finds c in pages by identity and returns the page
    // step places away, or null past either end or for an unknown controller. For example, with
    // two pages, asking before page 0 gives index -1, so null.
    struct Pages : PageViewControllerDataSource, PageViewControllerDelegate {
        std::vector<std::shared_ptr<ViewController>> pages;
        Journal turns;
        std::shared_ptr<ViewController> at(ViewController& c, int step) {
            for (std::size_t i = 0; i < pages.size(); ++i)
                if (pages[i].get() == &c) {
                    auto j = static_cast<long>(i) + step;
                    return j >= 0 && j < static_cast<long>(pages.size()) ? pages[static_cast<std::size_t>(j)] : nullptr;
                }
            return nullptr;
        }
        std::shared_ptr<ViewController> viewControllerBefore(PageViewController&, ViewController& c) override { return at(c, -1); }
        std::shared_ptr<ViewController> viewControllerAfter(PageViewController&, ViewController& c) override { return at(c, 1); }
        // Only the completed flag is recorded, as "turned" or "stayed".
        void didFinishAnimating(PageViewController&, bool, const std::vector<std::shared_ptr<ViewController>>&, bool completed) override {
            turns.push_back(completed ? "turned" : "stayed");
        }
    };
    auto pages = std::make_shared<Pages>();
    for (int i = 0; i < 2; ++i)
        pages->pages.push_back(std::make_shared<ViewController>());
    auto pager = std::make_shared<PageViewController>(PageViewController::TransitionStyle::scroll,
                                                      PageViewController::NavigationOrientation::horizontal,
                                                      PageViewController::Options{{PageViewController::interPageSpacingKey, 10.0}});
    pager->setDataSource(pages);
    pager->setDelegate(pages);
    bool finished = false;
    // Setting the first page with animation calls the completion with true once the 0.3-second
    // transition has passed.
    pager->setViewControllers({pages->pages[0]}, PageViewController::NavigationDirection::forward, true,
                              [&](bool f) { finished = f; });
    stage.env.advance(0.3);
    EXPECT_TRUE(finished);
    // Reverse from page 0 fails because the data source has nothing before it. Forward reaches
    // page 1, whose view becomes a subview of the pager's view, and the delegate hears one
    // completed turn.
    EXPECT_FALSE(pager->userSwipes(PageViewController::NavigationDirection::reverse));
    EXPECT_TRUE(pager->userSwipes(PageViewController::NavigationDirection::forward));
    EXPECT_EQ(pager->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{pages->pages[1]}));
    EXPECT_EQ(pages->pages[1]->view()->superview(), pager->view());
    EXPECT_EQ(pages->turns, (Journal{"turned"}));
}

} // namespace
} // namespace zorvane
