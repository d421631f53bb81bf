#pragma once

#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <memory>

namespace zorvane::testing {

// A test environment with one screen of type `Screen` as the root of a key window, ready to present others.
template <class Screen> struct ScreenInWindow {
    TestEnvironment env;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 375, 667});
    std::shared_ptr<Screen> screen = std::make_shared<Screen>();

    explicit ScreenInWindow(TestEnvironment::Options options = {}) : env(options) {
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }
};

} // namespace zorvane::testing
