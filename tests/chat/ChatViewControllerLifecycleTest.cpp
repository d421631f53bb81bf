/*
 * Checks how the chat screen behaves as it appears, leaves the display, closes and lays out,
 * driven by the `env` clock and a recording hub. Helpers find storyboard buttons by title with a
 * depth-first search, present the chat modally from a plain host controller, queue a text while
 * offline and count "BulkNewChat" calls. The tests advance time in small steps to pin the flush
 * interval, its pause while the chat is covered, and what the close button tears down at once.
 */
#include "ChatScreenFixture.h"

#include "platform/runloop/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/PresentationLog.h"
#include "platform/ui/View.h"

#include <regex>
#include <set>

namespace zorvane {
namespace {

using testing::ChatScreenTest;

// The storyboard's button with this title, anywhere under `view`.
std::shared_ptr<Button> buttonTitled(const View& view, const std::string& title) {
    // Depth-first, in subview order, so of two buttons with the same title the one earlier in the
    // tree wins.
    for (const auto& sub : view.subviews()) {
        auto button = std::dynamic_pointer_cast<Button>(sub);
        if (button && button->currentTitle() == title) return button;
        if (auto found = buttonTitled(*sub, title)) return found;
    }
    // nullptr when nothing under `view` has the title; callers assert on it before tapping.
    return nullptr;
}

class ChatLifecycleTest : public ChatScreenTest {
  protected:
    // The chat presented from a host screen, as the entry presents it.
    ChatViewController& presentFromHost() {
        screen = ChatViewController::instantiate(testServices());
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        // The host must sit in a key, visible window before it can present; with animation off,
        // runUntilIdle finishes the presentation before the chat is returned.
        EXPECT_TRUE(host->present(screen, false));
        env.runUntilIdle();
        return *screen;
    }

    // Queues a message while there is no connection.
    void queueOffline(const std::string& tempChatIdOfMessage) {
        // No connection has been opened yet, so the text waits in the store's unsent queue, where
        // the tests look for it by `tempChatIdOfMessage`.
        screen->sendNewChat("text", "queued " + tempChatIdOfMessage, {}, tempChatIdOfMessage, "CONV", "CHANNEL",
                            "FCM", true);
    }

    std::size_t bulkSends(const testing::RecordingHubConnection& hub) const {
        const auto& calls = hub.calls();
        // Counts calls, not messages: one bulk call carrying three rows counts as 1.
        return std::count_if(calls.begin(), calls.end(), [](const auto& call) { return call.method == "BulkNewChat"; });
    }

    std::shared_ptr<ViewController> host = std::make_shared<ViewController>();
};

// The count is written on appearing, not on leaving: 5 becomes "0" on opening, and the 7 written
// while covered stays until the dismissal brings the chat back.
TEST_F(ChatLifecycleTest, EveryAppearanceStoresZeroAsTheConversationCount) {
    auto& settings = CustomUserDefaultChat::sheard();
    settings.saveConversationCountFromServer("5");
    auto& chat = open();
    EXPECT_EQ(settings.getConversationCountFromServer(), "0");

    settings.saveConversationCountFromServer("7");
    chat.present(std::make_shared<ViewController>(), false);
    env.runUntilIdle();
    EXPECT_EQ(settings.getConversationCountFromServer(), "7"); // leaving the display writes nothing
    chat.dismiss(false);
    env.runUntilIdle();
    EXPECT_EQ(settings.getConversationCountFromServer(), "0");
}

// At +10 s there is still no second send; while covered the flush timer is gone and 30 s pass
// silently; after the dismissal the interval restarts from zero, so nothing is sent at 9.9 s and
// one send goes out at 10 s.
TEST_F(ChatLifecycleTest, TheFlushStopsWhileTheScreenIsAwayAndStartsAgainWhenItIsBack) {
    auto& chat = open();
    queueOffline("T1");
    auto hub = connectAndOpen(); // the join's flush sends it
    env.advance(10);
    EXPECT_EQ(bulkSends(*hub), 0u) << "sent again before it had a flush's interval to be answered";

    chat.present(std::make_shared<ViewController>(), false); // full screen: the chat leaves the display
    env.runUntilIdle();
    EXPECT_FALSE(chat.timerDatabase);
    env.advance(30);
    EXPECT_EQ(bulkSends(*hub), 0u);

    chat.dismiss(false);
    env.runUntilIdle();
    env.advance(9.9);
    EXPECT_EQ(bulkSends(*hub), 0u);
    env.advance(0.1);
    EXPECT_EQ(bulkSends(*hub), 1u); // the queue still holds the row
    // That was its third flush on this connection without an answer: the next one fails it instead.
    env.advance(10);
    // Ten more seconds bring no send, and the row has left the unsent queue.
    EXPECT_EQ(bulkSends(*hub), 1u);
    EXPECT_TRUE(store->getAllUnSendNewChats().empty());
}

TEST_F(ChatLifecycleTest, TheCloseButtonEndsTheSessionAndDismissesTheScreenAtOnce) {
    auto& chat = presentFromHost();
    queueOffline("T1");
    auto hub = connectAndOpen();
    hub->close(); // a restart and the banner are pending
    // Kept before the tap so the same timer can be checked after the close has run.
    auto flush = chat.timerDatabase;
    auto close = buttonTitled(*chat.view(), "\u2715");
    ASSERT_TRUE(close);
    close->sendActions(Control::touchUpInside);

    // Checked before the loop runs: ending the session and invalidating the timer happen inside
    // the tap itself.
    EXPECT_TRUE(chat.isClosed());
    EXPECT_EQ(hub->stopCount(), 1);
    EXPECT_FALSE(flush->isValid());
    env.runUntilIdle();
    EXPECT_FALSE(host->presentedViewController());
    ASSERT_FALSE(PresentationLog::shared().entries().empty());
    EXPECT_FALSE(PresentationLog::shared().entries().back().animated);

    // Only the test's `screen` still holds it, so expiry shows that nothing else, such as a
    // pending timer, keeps the controller alive.
    std::weak_ptr<ChatViewController> weak = screen;
    screen.reset();
    EXPECT_TRUE(weak.expired());
    hub->clearCalls();
    // 60 s covers any pending restart, yet startCount stays 1 and no call goes out.
    env.advance(60);
    EXPECT_EQ(hub->startCount(), 1);
    EXPECT_TRUE(hub->callTexts().empty());
}

TEST_F(ChatLifecycleTest, TheKeyboardButtonAndTheEmojiOutletAreConnectedAndDoNothing) {
    auto& chat = open();
    auto hub = connectAndOpen();
    ASSERT_TRUE(chat.btnEmoji.lock());
    auto keyboard = buttonTitled(*chat.view(), "\u2328");
    ASSERT_TRUE(keyboard);
    const auto rows = chat.conversationArrayList.size();
    keyboard->sendActions(Control::touchUpInside);
    Layer layer;
    // Laid out on a fresh layer, after which one second passes to let any deferred work run.
    chat.layoutToCardView(layer);
    env.advance(1);
    EXPECT_FALSE(chat.isClosed());
    EXPECT_FALSE(chat.presentedViewController());
    EXPECT_EQ(chat.conversationArrayList.size(), rows);
    EXPECT_TRUE(hub->callTexts().empty());
}

TEST_F(ChatLifecycleTest, TheTypingBarIsARoundedCardWithAnUnclippedShadowAndTheStoredSettingsStayUnused) {
    auto& chat = open();
    auto bar = chat.layoutTypingMain.lock();
    ASSERT_TRUE(bar);
    const auto& layer = bar->layer();
    EXPECT_EQ(layer.cornerRadius(), 20.0);
    EXPECT_FALSE(layer.masksToBounds());
    EXPECT_EQ(layer.shadowOffset(), (Size{0, 0}));
    EXPECT_DOUBLE_EQ(layer.shadowRadius(), 0.7);
    EXPECT_FLOAT_EQ(layer.shadowOpacity(), 0.3f);
    EXPECT_EQ(layer.shadowColor(), Layer().shadowColor());

    // These stored values differ from what the layer got (offset height 5 against 0, opacity 1
    // against 0.3, dark gray against the default colour).
    EXPECT_EQ(chat.cornnerRadius, 20.0);
    EXPECT_EQ(chat.shadowOfSetWidth, 0.0);
    EXPECT_EQ(chat.shadowOfSetHeight, 5.0);
    EXPECT_EQ(chat.shadowColour, Color::darkGray());
    EXPECT_EQ(chat.shadowOpacity, 1.0f);
    ASSERT_TRUE(chat.timer);
    env.advance(60);
    // The timer exists, but sixty seconds leave it valid.
    EXPECT_TRUE(chat.timer->isValid()); // never scheduled, never fired
}

TEST_F(ChatLifecycleTest, ProvisionalIdentifiersAreNewUppercaseUUIDs) {
    ChatViewController chat;
    // Uppercase hex in 8-4-4-4-12 groups; the set size of 3 shows that three calls gave three
    // distinct values.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    std::set<std::string> made;
    for (int i = 0; i < 3; ++i) {
        const auto id = chat.generateUuID();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        made.insert(id);
    }
    EXPECT_EQ(made.size(), 3u);
}

} // namespace
} // namespace zorvane
