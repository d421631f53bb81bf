#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

namespace zorvane {

Window::Window() : Window(Screen::main().bounds()) {}

Window::Window(Rect frame) : View(frame) {}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    rootViewController_ = std::move(controller);
}

void Window::setRootView(std::shared_ptr<View> view) {
    if (auto old = rootView(); old && old != view) old->removeFromSuperview();
    rootView_ = view;
    if (!view) return;
    view->setFrame(bounds());
    view->setAutoresizingMask(flexibleWidth | flexibleHeight);
    addSubview(std::move(view));
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    Application::shared().setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

} // namespace zorvane
