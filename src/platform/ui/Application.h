#pragma once

#include "platform/ui/Rect.h"

#include <memory>
#include <string>
#include <vector>

namespace zorvane {

class Window;

// The running application as the widget sees it: its state, its key window, its layout direction and what
// it was asked to open. Headless: tests set the state and the key window and read what was recorded.
class Application {
  public:
    enum class State { active, inactive, background };
    enum class LayoutDirection { leftToRight, rightToLeft };

    // Posted on the default notification center, the application as sender.
    static constexpr const char* didBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
    static constexpr const char* willResignActiveNotification = "UIApplicationWillResignActiveNotification";
    static constexpr const char* didEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
    static constexpr const char* willEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
    // What `openSettings` opens.
    static constexpr const char* openSettingsURLString = "app-settings:";

    static Application& shared();

    State applicationState() const { return state_; }
    // Moves to `state` and posts what the move means: leaving active posts will-resign-active, reaching the
    // background did-enter-background, leaving it will-enter-foreground, and reaching active
    // did-become-active. Setting the current state posts nothing.
    void setApplicationState(State state);

    std::shared_ptr<Window> keyWindow() const { return keyWindow_; }
    // The application keeps its key window alive, as the scene holding it would.
    void setKeyWindow(std::shared_ptr<Window> window);

    LayoutDirection userInterfaceLayoutDirection() const { return direction_; }
    void setUserInterfaceLayoutDirection(LayoutDirection direction) { direction_ = direction; }

    // Records the request; nothing opens headless.
    void openSettings() { openedURLs_.push_back(openSettingsURLString); }
    void open(std::string url) { openedURLs_.push_back(std::move(url)); }
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }

    // The main screen's, for callers that reach the screen through the application.
    Rect mainScreenBounds() const;
    double mainScreenScale() const;

    // Back to a fresh application: active, no key window, left to right, nothing opened.
    void reset();

  private:
    State state_ = State::active;
    std::shared_ptr<Window> keyWindow_;
    LayoutDirection direction_ = LayoutDirection::leftToRight;
    std::vector<std::string> openedURLs_;
};

} // namespace zorvane
