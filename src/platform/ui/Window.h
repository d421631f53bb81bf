#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace zorvane {

class ViewController;

// The root of a view tree that is "on screen". It holds one root view (filling it) and the root view
// controller, whose view becomes the root view (with the appearance callbacks, at once).
class Window : public View {
    ZORVANE_OBJECT(Window)
  public:
    // A window as large as the main screen.
    Window();
    explicit Window(Rect frame);

    std::shared_ptr<ViewController> rootViewController() const { return rootViewController_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);
    // The root view replaces the previous one and is sized to the window, following its size.
    std::shared_ptr<View> rootView() const { return rootView_.lock(); }
    void setRootView(std::shared_ptr<View> view);

    // Shows the window and makes it the application's key window.
    void makeKeyAndVisible();
    bool isKeyWindow() const;

    // The view that receives typing, if any.
    std::shared_ptr<View> firstResponder() const { return firstResponder_.lock(); }

  private:
    friend class View;
    std::shared_ptr<ViewController> rootViewController_;
    std::weak_ptr<View> rootView_;
    std::weak_ptr<View> firstResponder_;
};

} // namespace zorvane
