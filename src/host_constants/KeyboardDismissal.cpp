/*
 * Installs a tap recognizer on a screen's root view that ends editing, through the screen's own
 * dismiss action when it has one and otherwise through a fallback handler.
 */
#include "host_constants/KeyboardDismissal.h"

#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace zorvane {

void hideKeyboardWhenTappedAround(ViewController& controller) {
    // This pointer is empty unless the controller is owned by a shared_ptr; if it is empty, the
    // fallback handler's lock fails and taps dismiss nothing.
    const std::weak_ptr<ViewController> screen = controller.weak_from_this();
    auto tap = std::make_shared<TapGestureRecognizer>(screen, dismissKeyboardAction);
    if (!controller.respondsToAction(dismissKeyboardAction)) {
        tap->addHandler([screen](GestureRecognizer&) {
            if (auto c = screen.lock()) dismissKeyboard(*c);
        });
    }
    controller.view()->addGestureRecognizer(std::move(tap));
}

void dismissKeyboard(ViewController& controller) { controller.view()->endEditing(true); }

} // namespace zorvane
