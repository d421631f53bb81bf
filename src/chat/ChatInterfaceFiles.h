#pragma once

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Result.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string_view>

namespace zorvane {

class Nib;

// The chat screens' interface files: the storyboard "MainChat" and the cell nibs, from the library's bundle.
// Each loader registers the chat classes first, and a missing or broken file, a missing scene or a scene of
// another class gives one error line on the console and null, never a crash.
inline constexpr std::string_view mainChatStoryboardName = "MainChat";

// A new controller of the scene `identifier` of "MainChat", its view built but not yet loaded.
std::shared_ptr<ViewController> instantiateMainChatScene(std::string_view identifier,
                                                         const Bundle& bundle = Bundle::library());

namespace detail {
Error sceneOfAnotherClass(std::string_view identifier, std::string_view found, std::string_view expected);
void reportFailure(const Error& error);
} // namespace detail

// The same, as the class the caller expects, or the error whose message is the console line
// ("Interface file not loaded: ..."); nothing is printed.
template <class Controller>
Result<std::shared_ptr<Controller>> mainChatScene(std::string_view identifier,
                                                  const Bundle& bundle = Bundle::library());
template <>
Result<std::shared_ptr<ViewController>> mainChatScene<ViewController>(std::string_view identifier,
                                                                      const Bundle& bundle);
template <class Controller>
Result<std::shared_ptr<Controller>> mainChatScene(std::string_view identifier, const Bundle& bundle) {
    auto controller = mainChatScene<ViewController>(identifier, bundle);
    if (!controller) return controller.error();
    auto typed = std::dynamic_pointer_cast<Controller>(*controller);
    if (!typed)
        return detail::sceneOfAnotherClass(identifier, (*controller)->className(),
                                           Controller::staticClassName());
    return typed;
}

// The same, as the class the caller expects (`instantiateMainChatScene<RateUsVC>(RateUsVC::sceneIdentifier)`).
template <class Controller>
std::shared_ptr<Controller> instantiateMainChatScene(std::string_view identifier,
                                                     const Bundle& bundle = Bundle::library()) {
    auto controller = mainChatScene<Controller>(identifier, bundle);
    if (!controller) detail::reportFailure(controller.error());
    return controller ? *controller : nullptr;
}

// The nib `name` (a cell's class name), ready to register on a table or collection view.
std::shared_ptr<const Nib> loadChatNib(std::string_view name, const Bundle& bundle = Bundle::library());

} // namespace zorvane
