/*
 * Shows a controller or view as the window's content. `setRootViewController` swaps controllers
 * with an old will-disappear, new will/did-appear, old did-disappear sequence, and both its
 * branches go through `setRootView`. `setRootView` fits the view to the window and keeps it
 * resizing with it. Key-window state lives in `Application`.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace zorvane {

Window::Window() : Window(Screen::main().bounds()) {}

Window::Window(Rect frame) : View(frame) {}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    // Setting the current controller again is a no-op, so no appearance callbacks repeat.
    if (controller == rootViewController_) return;
    auto old = std::move(rootViewController_);
    rootViewController_ = std::move(controller);
    // Callbacks go only to an old controller whose view was loaded, so swapping never forces a
    // load.
    if (old && old->isViewLoaded()) old->viewWillDisappear(false);
    if (!rootViewController_) {
        setRootView(nullptr);
        if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
    } else {
        // The controller's view becomes the root view, shown at once.
        auto view = rootViewController_->view();
        rootViewController_->viewWillAppear(false);
        setRootView(view);
        rootViewController_->viewDidAppear(false);
    }
    if (old && old->isViewLoaded()) old->viewDidDisappear(false);
}

void Window::setRootView(std::shared_ptr<View> view) {
    // Re-setting the current root view does not remove it, avoiding a needless detach and
    // reattach.
    if (auto old = rootView(); old && old != view) old->removeFromSuperview();
    rootView_ = view;
    if (!view) return;
    view->setFrame(bounds());
    // Flexible width and height make the root view follow later changes to the window's size.
    view->setAutoresizingMask(flexibleWidth | flexibleHeight);
    addSubview(std::move(view));
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    Application::shared().setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
}

// Compares identity with the application's key window; a window that was never made key returns
// false.
bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

} // namespace zorvane
