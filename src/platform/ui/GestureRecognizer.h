#pragma once

#include "platform/ui/Point.h"
#include "platform/ui/UIObject.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorvane {

class View;

// Recognises a gesture on the view it is added to and calls its targets' actions by name. Targets are held
// weakly: a target that has gone away is skipped. The view owns its recognizers; the view link is weak.
class GestureRecognizer : public UIObject {
    ZORVANE_OBJECT(GestureRecognizer)
  public:
    enum class State { possible, began, changed, ended, cancelled, failed };

    GestureRecognizer() = default;
    GestureRecognizer(std::weak_ptr<UIObject> target, std::string action);

    // Adding the same target and action again changes nothing.
    void addTarget(std::weak_ptr<UIObject> target, std::string action);
    // A null target removes the action from every target; an empty action removes every action of the target.
    void removeTarget(const UIObject* target, std::string_view action);
    // A closure called like an action (for code that has no named action).
    void addHandler(std::function<void(GestureRecognizer&)> handler);

    std::shared_ptr<View> view() const { return view_.lock(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    State state() const { return state_; }
    // Where the gesture happened, in its view's coordinates.
    Point location() const { return location_; }

  protected:
    // True when the recognizer may act: enabled, on a visible view that takes touches.
    bool canReceive() const;
    // Moves to `state` at `location` and calls every target.
    void fire(State state, Point location);

  private:
    friend class View;
    struct Target {
        std::weak_ptr<UIObject> object;
        std::string action;
    };

    std::weak_ptr<View> view_;
    std::vector<Target> targets_;
    std::vector<std::function<void(GestureRecognizer&)>> handlers_;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    State state_ = State::possible;
    Point location_;
};

} // namespace zorvane
