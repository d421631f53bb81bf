#pragma once

#include <memory>
#include <string>
#include <type_traits>

namespace zorvane {

class View;

// The one-call toast of a screen: a dark rounded box with the message, pinned 65 points from the sides and
// 75 above the bottom of the screen's root view, growing upward with the text. It fades in over 0.5 s,
// stays until 2.0 s, fades out by 2.5 s and removes itself. No style, queue or tap handling: every toast
// looks and moves the same way, and toasts shown close together simply overlap.
class Toast {
  public:
    // `view` is the showing screen's root view.
    static void show(const std::string& message, View& view);

    // For a screen controller: shows on its root view.
    template <class Controller>
        requires requires(Controller& controller) { controller.view(); }
    static void show(const std::string& message, Controller& controller) {
        if constexpr (std::is_reference_v<decltype(controller.view())>)
            show(message, static_cast<View&>(controller.view()));
        else if (auto view = controller.view())
            show(message, static_cast<View&>(*view));
    }
};

} // namespace zorvane
