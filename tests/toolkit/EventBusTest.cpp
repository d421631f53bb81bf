/*
 * Checks that EventBus lets a shared object observe a name through one of its member functions and
 * shares NotificationCenter's default centre. Posts are delivered before post returns, only on an
 * exact name match, in subscription order, and never to an observer whose last owner has gone.
 * removeObserver works for one name or for all of an observer's registrations. Screen appends one
 * line per delivery to a log that the tests compare.
 */
#include "platform/foundation/NotificationCenter.h"
#include "support/TestEnvironment.h"
#include "toolkit/EventBus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvane {
namespace {

constexpr const char* send = "CalledAfterSelectedPreviewSend";
constexpr const char* unsend = "CalledAfterSelectedPreviewUnSend";

// Records what reaches its observer methods.
struct Screen {
    explicit Screen(std::vector<std::string>* log, std::string name = "screen") : log(log), name(std::move(name)) {}
    void handleSelectedPreviewEvent(const Notification& n) { record("send", n); }
    void handleUnSelectedPreviewEvent(const Notification& n) { record("unsend", n); }
    void record(const std::string& what, const Notification& n) {
        // Builds lines such as "screen unsend with info". " from someone" is added when the
        // notification carries an object.
        log->push_back(name + " " + what + (n.userInfo ? " with info" : "") + (n.object.hasValue() ? " from someone" : ""));
    }
    std::vector<std::string>* log;
    std::string name;
};

class EventBusTest : public ::testing::Test {
  protected:
    // Registers both handlers on the shared bus. The returned pointer is the test's only owner, so
    // resetting it destroys the screen.
    std::shared_ptr<Screen> subscribe(const std::string& name) {
        auto screen = std::make_shared<Screen>(&log, name);
        EventBus::shared().addObserver(screen, &Screen::handleSelectedPreviewEvent, send);
        EventBus::shared().addObserver(screen, &Screen::handleUnSelectedPreviewEvent, unsend);
        return screen;
    }

    testing::TestEnvironment env;
    std::vector<std::string> log;
};

TEST_F(EventBusTest, PostsReachTheObserversOfExactlyThatNameSynchronously) {
    auto screen = subscribe("screen");
    EventBus::shared().post(send);
    EXPECT_EQ(log, (std::vector<std::string>{"screen send"})); // delivered before post returned, info none
    EventBus::shared().post(unsend, UserInfo{{"key", 1}});
    // Posting the name in a different case reaches nobody.
    EventBus::shared().post("calledafterselectedpreviewsend"); // no case folding
    EXPECT_EQ(log, (std::vector<std::string>{"screen send", "screen unsend with info"}));
}

TEST_F(EventBusTest, SharesTheDefaultCenterWithOtherNotifications) {
    auto screen = subscribe("screen");
    // Posting on the default centre with an object reaches the bus observer and adds " from
    // someone".
    NotificationCenter::defaultCenter().post(send, screen.get()); // any sender reaches a bus observer
    // A name that no Screen observes leaves the log unchanged.
    EventBus::shared().post("callReceiveMessageInBG");
    EXPECT_EQ(log, (std::vector<std::string>{"screen send from someone"}));
}

TEST_F(EventBusTest, SeveralObserversAreCalledInTheOrderTheySubscribed) {
    auto first = subscribe("first");
    auto second = subscribe("second");
    EventBus::shared().post(send);
    EXPECT_EQ(log, (std::vector<std::string>{"first send", "second send"}));
}

TEST_F(EventBusTest, UnsubscribingOneNameKeepsTheOthersAndUnsubscribingAllEndsDirectRegistrationsToo) {
    auto screen = subscribe("screen");
    int direct = 0;
    // A block registered directly on the default centre for the same observer, so the test can see
    // what removeObserver(screen) removes.
    NotificationCenter::defaultCenter().addObserver(screen, "callReceiveMessageInBG", nullptr,
                                                    [&](const Notification&) { ++direct; });
    // Only the send name is dropped, so unsend and the direct block still fire.
    EventBus::shared().removeObserver(screen, send);
    EventBus::shared().post(send);
    EventBus::shared().post(unsend);
    EventBus::shared().post("callReceiveMessageInBG");
    EXPECT_EQ(log, (std::vector<std::string>{"screen unsend"}));
    EXPECT_EQ(direct, 1);

    // Removing without a name also ends the direct registration, so direct stays at 1.
    EventBus::shared().removeObserver(screen);
    EventBus::shared().post(unsend);
    EventBus::shared().post("callReceiveMessageInBG");
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(direct, 1);
}

TEST_F(EventBusTest, NothingReachesADestroyedObserverAndEarlyPostsAreLost) {
    // Nothing is queued, so a later subscriber never sees this post.
    EventBus::shared().post(send); // nobody yet: dropped
    auto gone = subscribe("gone");
    auto kept = subscribe("kept");
    // Once its last owner lets go, "gone" receives nothing, while "kept" still does.
    gone.reset();
    EventBus::shared().post(send);
    EXPECT_EQ(log, (std::vector<std::string>{"kept send"}));
}

} // namespace
} // namespace zorvane
