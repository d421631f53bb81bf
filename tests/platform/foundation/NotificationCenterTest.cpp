/*
 * Exercises NotificationCenter: observers register by name and an optional sender filter, tied
 * either to a weakly held owner or to a returned ObserverToken, and post delivers to them. The
 * tests pin down delivery in registration order, the empty name as a wildcard, and sender matching
 * by identity. They also cover skipping owners that have expired, even during a post, removal by
 * owner, name and sender, and tokens that unregister on destruction. Finally they check that each
 * post uses the observers registered when it starts, that delivery runs on the posting thread, and
 * that resetDefaultCenter drops the shared center's registrations.
 */
#include "platform/foundation/NotificationCenter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zorvane;

namespace {

// Empty type used only as a sender, so the observer can check typed access through
// NotificationObject::as.
struct VoiceCell {};

} // namespace

TEST(NotificationCenter, DeliversInRegistrationOrderWithObjectAndUserInfo) {
    NotificationCenter center;
    std::vector<std::string> calls;
    auto owner = std::make_shared<int>(0);
    // The return value is ignored; this registration is tied to owner instead, which stays alive
    // for the whole test.
    center.addObserver(owner, "playAudioTapped", nullptr, [&](const Notification&) { calls.push_back("first"); });
    auto token = center.addObserver("playAudioTapped", nullptr, [&](const Notification& n) {
        calls.push_back("second");
        ASSERT_TRUE(n.userInfo.has_value());
        EXPECT_EQ(std::any_cast<int>(n.userInfo->at("index")), 3);
        ASSERT_NE(n.object.as<std::shared_ptr<VoiceCell>>(), nullptr);
        EXPECT_EQ(n.object.as<std::string>(), nullptr); // the type test fails for another type
    });
    // An empty name matches every notification, so this observer also sees playAudioTapped and
    // reads the real name from n.name.
    center.addObserver(owner, "", nullptr, [&](const Notification& n) { calls.push_back("any name: " + n.name); });
    center.addObserver(owner, "showToastReciept", nullptr, [&](const Notification&) { calls.push_back("other"); });

    center.post("playAudioTapped", std::make_shared<VoiceCell>(), UserInfo{{"index", 3}});
    // Order follows registration: the two named observers, then the wildcard. The showToastReciept
    // observer is absent because its name does not match.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "any name: playAudioTapped"}));
}

TEST(NotificationCenter, UserInfoThatWasNotGivenStaysAbsent) {
    NotificationCenter center;
    std::vector<bool> hadUserInfo;
    auto token = center.addObserver("n", nullptr, [&](const Notification& n) {
        hadUserInfo.push_back(n.userInfo.has_value());
    });
    // Posting without user info gives nullopt, while an empty UserInfo arrives as present but
    // empty, so absence and emptiness stay distinguishable.
    center.post("n");
    center.post("n", {}, UserInfo{});
    EXPECT_EQ(hadUserInfo, (std::vector<bool>{false, true}));
}

TEST(NotificationCenter, ObjectFilterMatchesTheSenderByIdentity) {
    auto cell = std::make_shared<VoiceCell>();
    auto otherCell = std::make_shared<VoiceCell>();
    int plainValue = 5;
    const struct {
        const char* what;
        NotificationObject sender;
        bool filteredObserverCalled;
    } cases[] = {
        {"same shared pointer", cell, true},
        {"same raw pointer", cell.get(), true},
        {"another cell", otherCell, false},
        {"no sender", {}, false},
        {"a value has no identity", NotificationObject::value(plainValue), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NotificationCenter center;
        bool filtered = false;
        bool unfiltered = false;
        // The filter is a raw pointer, yet a shared_ptr sender to the same cell matches too, so
        // matching goes by address and not by how the sender is wrapped.
        auto a = center.addObserver("CalledAfterSelectedPreviewSend", cell.get(), [&](const Notification&) { filtered = true; });
        auto b = center.addObserver("CalledAfterSelectedPreviewSend", nullptr, [&](const Notification&) { unfiltered = true; });
        center.post("CalledAfterSelectedPreviewSend", c.sender);
        EXPECT_EQ(filtered, c.filteredObserverCalled);
        // In every case the nullptr-filtered observer runs, even when there is no sender at all.
        EXPECT_TRUE(unfiltered);
    }
}

TEST(NotificationCenter, ExpiredOwnerIsNeverCalled) {
    NotificationCenter center;
    int calls = 0;
    auto owner = std::make_shared<std::string>("controller");
    center.addObserver(owner, "n", nullptr, [&](const Notification&) { ++calls; });
    center.post("n");
    owner.reset();
    // owner has expired by now, so this post calls nothing and the count stays at 1.
    center.post("n");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, OwnerThatExpiresDuringDeliveryIsSkipped) {
    NotificationCenter center;
    std::vector<std::string> calls;
    auto later = std::make_shared<int>(2);
    auto first = std::make_shared<int>(1);
    center.addObserver(first, "n", nullptr, [&](const Notification&) {
        calls.push_back("first");
        later.reset(); // the second observer's owner goes away before its turn
    });
    center.addObserver(later, "n", nullptr, [&](const Notification&) { calls.push_back("second"); });
    // Expiry is checked at each observer's own turn, not once when the post begins, so "second" is
    // skipped.
    center.post("n");
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

TEST(NotificationCenter, RemovalByOwnerNameAndObject) {
    auto owner = std::make_shared<int>(0);
    auto otherOwner = std::make_shared<int>(0);
    int sender = 0;
    const struct {
        const char* what;
        std::function<void(NotificationCenter&)> remove;
        std::vector<std::string> remaining;
    } cases[] = {
        {"every name of the owner", [&](NotificationCenter& c) { c.removeObserver(owner); }, {"other owner"}},
        {"one name", [&](NotificationCenter& c) { c.removeObserver(owner, "a", nullptr); },
         {"b", "other owner"}},
        {"one name and sender", [&](NotificationCenter& c) { c.removeObserver(owner, "a", &sender); },
         {"a", "b", "other owner"}},
        {"every sender of any name", [&](NotificationCenter& c) { c.removeObserver(owner, "", &sender); },
         {"a", "b", "other owner"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NotificationCenter center;
        std::vector<std::string> calls;
        auto record = [&calls](std::string label) { return [&calls, label](const Notification&) { calls.push_back(label); }; };
        center.addObserver(owner, "a", nullptr, record("a"));
        center.addObserver(owner, "b", nullptr, record("b"));
        center.addObserver(owner, "a", &sender, record("a filtered"));
        center.addObserver(otherOwner, "a", nullptr, record("other owner"));
        // A nullptr sender in removal matches any filter, so "one name" drops both "a"
        // registrations. &sender removes only the registration filtered on it. An empty name
        // widens removal to every name. otherOwner is never touched.
        c.remove(center);
        center.post("a", &sender);
        center.post("b", &sender);
        // Sorting both lists makes the check ignore delivery order and compare only which
        // observers ran.
        std::sort(calls.begin(), calls.end());
        auto expected = c.remaining;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(calls, expected);
    }
}

TEST(NotificationCenter, TokenUnregistersWhenDestroyedOrRemoved) {
    NotificationCenter center;
    int calls = 0;
    {
        auto token = center.addObserver("n", nullptr, [&](const Notification&) { ++calls; });
        center.post("n");
        // The second post still counts, so the move carries the registration over. Leaving the
        // scope destroys the token holding it, and the third post adds nothing.
        ObserverToken moved = std::move(token); // moving keeps the registration
        center.post("n");
    }
    center.post("n");
    EXPECT_EQ(calls, 2);

    auto token = center.addObserver("n", nullptr, [&](const Notification&) { ++calls; });
    center.removeObserver(token);
    // Removing by token both unregisters the observer and leaves the token inactive.
    EXPECT_FALSE(token.isActive());
    center.post("n");
    EXPECT_EQ(calls, 2);
}

TEST(NotificationCenter, TokenOutlivingItsCenterIsHarmless) {
    ObserverToken token;
    {
        NotificationCenter center;
        token = center.addObserver("n", nullptr, [](const Notification&) {});
    }
    // The center is already destroyed; resetting the token afterwards only has to leave it
    // inactive.
    token.reset();
    EXPECT_FALSE(token.isActive());
}

TEST(NotificationCenter, ObserverMayRemoveItselfAndOthersWhileBeingCalled) {
    NotificationCenter center;
    std::vector<std::string> calls;
    auto self = std::make_shared<int>(0);
    auto victim = std::make_shared<int>(0);
    ObserverToken token;
    center.addObserver(self, "n", nullptr, [&](const Notification&) {
        calls.push_back("self");
        // victim's observer and the token's observer were registered before this post, yet neither
        // runs. Removal therefore takes effect within the post that is under way.
        center.removeObserver(self);
        center.removeObserver(victim);
        center.removeObserver(token);
        // A registration made during delivery is not part of this post's snapshot.
        center.addObserver(self, "n", nullptr, [&](const Notification&) { calls.push_back("added later"); });
    });
    center.addObserver(victim, "n", nullptr, [&](const Notification&) { calls.push_back("victim"); });
    token = center.addObserver("n", nullptr, [&](const Notification&) { calls.push_back("token"); });
    center.post("n");
    EXPECT_EQ(calls, std::vector<std::string>{"self"});
    center.post("n");
    // The observer added during the first post runs only on the second. The original "self"
    // observer removed itself, so it is not called again.
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "added later"}));
}

TEST(NotificationCenter, PostingFromSeveralThreadsDeliversOnEachPostingThread) {
    NotificationCenter center;
    std::mutex mutex;
    std::vector<std::thread::id> deliveredOn;
    auto token = center.addObserver("n", nullptr, [&](const Notification&) {
        // The observer runs concurrently on the three posting threads, so access to deliveredOn is
        // serialised.
        std::lock_guard lock(mutex);
        deliveredOn.push_back(std::this_thread::get_id());
    });
    std::vector<std::thread::id> posters;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) threads.emplace_back([&] { center.post("n"); });
    for (auto& thread : threads) {
        // The id is read before join, because a joined std::thread reports a default id.
        posters.push_back(thread.get_id());
        thread.join();
    }
    std::sort(deliveredOn.begin(), deliveredOn.end());
    std::sort(posters.begin(), posters.end());
    // Equal sorted lists show one delivery per post, each on the thread that posted.
    EXPECT_EQ(deliveredOn, posters);
}

TEST(NotificationCenter, DefaultCenterIsSharedAndResets) {
    zorvane::testing::TestEnvironment env;
    int calls = 0;
    auto owner = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(owner, "callReceiveMessageInBG", nullptr,
                                                    [&](const Notification&) { ++calls; });
    NotificationCenter::defaultCenter().post("callReceiveMessageInBG");
    // owner is still alive, so the lost call after the reset shows that resetDefaultCenter drops
    // registrations rather than relying on expiry.
    NotificationCenter::resetDefaultCenter();
    NotificationCenter::defaultCenter().post("callReceiveMessageInBG");
    EXPECT_EQ(calls, 1);
}
