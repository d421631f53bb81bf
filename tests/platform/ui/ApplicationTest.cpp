/*
 * Tests the shared application, window and device objects inside a TestEnvironment. It covers
 * state changes and the notifications they post, the key window and its root view, the recorded
 * settings request, and system version comparisons.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane {
namespace {

class ApplicationTest : public ::testing::Test {
  protected:
    testing::TestEnvironment env;
};

TEST_F(ApplicationTest, StateChangesPostTheirNotifications) {
    std::vector<std::string> posted;
    // Added with an empty name and no object, the observer records every name it receives and
    // checks that each came from the shared application.
    auto token = NotificationCenter::defaultCenter().addObserver("", nullptr, [&](const Notification& n) {
        posted.push_back(n.name);
        EXPECT_EQ(n.object.identity(), &Application::shared());
    });
    auto& app = Application::shared();
    using State = Application::State;
    struct Case {
        State to;
        std::vector<std::string> expected;
    };
    // Each case starts from the state the previous one left. The first expects no notification at
    // all, and background to active posts two, foreground before active.
    const Case cases[] = {
        {State::active, {}},
        {State::inactive, {Application::willResignActiveNotification}},
        {State::background, {Application::didEnterBackgroundNotification}},
        {State::active, {Application::willEnterForegroundNotification, Application::didBecomeActiveNotification}},
    };
    for (const auto& c : cases) {
        posted.clear();
        app.setApplicationState(c.to);
        EXPECT_EQ(app.applicationState(), c.to);
        EXPECT_EQ(posted, c.expected);
    }
    EXPECT_STREQ(Application::didBecomeActiveNotification, "UIApplicationDidBecomeActiveNotification");
}

TEST_F(ApplicationTest, KeyWindowHoldsItsRootAndSettingsRequestsAreRecorded) {
    auto& app = Application::shared();
    EXPECT_EQ(app.keyWindow(), nullptr);
    auto window = std::make_shared<Window>();
    EXPECT_EQ(window->frame(), Screen::main().bounds());
    auto root = std::make_shared<View>();
    // The root view is sized to the window's bounds and follows the window's frame, while no root
    // view controller is set.
    window->setRootView(root);
    window->makeKeyAndVisible();
    EXPECT_EQ(app.keyWindow(), window);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(root->frame(), window->bounds());
    EXPECT_EQ(window->rootViewController(), nullptr);

    window->setFrame({0, 0, 200, 300}); // the root view follows the window
    EXPECT_EQ(root->frame(), (Rect{0, 0, 200, 300}));

    // openSettings only records the settings URL in openedURLs, which the check reads back.
    app.openSettings();
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{Application::openSettingsURLString}));
    EXPECT_EQ(app.userInterfaceLayoutDirection(), Application::LayoutDirection::leftToRight);
}

TEST_F(ApplicationTest, DeviceVersionIsASetting) {
    struct Case {
        const char* version;
        bool atLeast14;
    };
    // A version without a minor part ("14") still counts as 14, and three parts are accepted. The
    // last one set leaves major version 16.
    for (const auto c : {Case{"13.7", false}, Case{"14.0", true}, Case{"14", true}, Case{"16.4.1", true}}) {
        Device::current().setSystemVersion(c.version);
        EXPECT_EQ(Device::current().isSystemVersionAtLeast(14), c.atLeast14) << c.version;
    }
    EXPECT_EQ(Device::current().systemMajorVersion(), 16);
}

} // namespace
} // namespace zorvane
