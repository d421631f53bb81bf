#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorvane {

// A view that turns touches into events and sends each event's actions to its targets. Targets are held
// weakly and called by action name (`UIObject::performAction`); a target that has gone away is skipped.
// A registration without a target sends the action up the superview chain to the first view that has it.
class Control : public View {
    ZORVANE_OBJECT(Control)
  public:
    enum Event : unsigned {
        touchDown = 1u << 0,
        touchUpInside = 1u << 6,
        touchUpOutside = 1u << 7,
        touchCancel = 1u << 8,
        valueChanged = 1u << 12,
        primaryActionTriggered = 1u << 13,
        editingDidBegin = 1u << 16,
        editingChanged = 1u << 17,
        editingDidEnd = 1u << 18,
        editingDidEndOnExit = 1u << 19,
        allTouchEvents = 0xFFFu,
        allEditingEvents = 0xF0000u,
        allEvents = 0xFFFFFFFFu,
    };
    // The states a title or image can be set for; a state without its own value uses normal's.
    enum State : unsigned { normal = 0, highlighted = 1, disabled = 2, selected = 4 };

    Control();
    explicit Control(Rect frame) : Control() { setFrame(frame); }

    // Adding the same target, action and event again changes nothing.
    void addTarget(std::weak_ptr<UIObject> target, std::string action, unsigned events);
    // No target: the superview chain receives the action.
    void addTarget(std::nullptr_t, std::string action, unsigned events);
    // Null target matches every target, an empty action every action.
    void removeTarget(const UIObject* target, std::string_view action, unsigned events);
    // A closure run on `events`, for code without a named action.
    void addHandler(std::function<void(Control&)> handler, unsigned events);
    // The actions registered for `target` on `event` (null target: the untargeted ones).
    std::vector<std::string> actions(const UIObject* target, unsigned event) const;
    std::size_t registrationCount() const { return registrations_.size(); }

    // Sends the actions of every registration that has one of `events`, in the order registered.
    virtual void sendActions(unsigned events);
    // Delivers one action; subclasses override it to watch or reroute what is sent.
    virtual void sendAction(const std::string& action, UIObject* target);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    unsigned state() const;

    // Touches, as a person's finger would deliver them; `touchesEnded` sends touchUpInside, or touchUpOutside
    // when the finger was lifted outside the control.
    virtual void touchesBegan();
    void touchesEnded() { touchesEnded(true); }
    virtual void touchesEnded(bool inside);
    virtual void touchesCancelled();
    // A whole tap: began then ended, when enabled and taking touches.
    void simulateTap();

  private:
    struct Registration {
        bool hasTarget = false;
        std::weak_ptr<UIObject> target;
        std::string action;
        std::function<void(Control&)> handler;
        unsigned events = 0;
    };

    std::vector<Registration> registrations_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
};

} // namespace zorvane
