/*
 * Loads the chat storyboard and nibs after registering the chat classes, and turns each platform
 * failure into an error whose message starts "Interface file not loaded: ". Storyboard errors are
 * returned to the typed template, which reports them. The nib path prints the error at once and
 * returns null.
 */
#include "chat/ChatInterfaceFiles.h"

#include "chat/ChatClassRegistration.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Storyboard.h"

#include <string>

namespace zorvane {
namespace {

// The platform's message names the file and what is wrong with it.
Error notLoaded(const Error& error) {
    // The kind and path are kept; only the message gains the prefix.
    return Error{error.kind, "Interface file not loaded: " + error.message, error.path};
}

} // namespace

template <>
Result<std::shared_ptr<ViewController>> mainChatScene<ViewController>(std::string_view identifier,
                                                                      const Bundle& bundle) {
    // Registration comes before loading so that the storyboard can create its classes by name.
    registerChatClasses();
    auto storyboard = Storyboard::load(mainChatStoryboardName, bundle);
    if (!storyboard) return notLoaded(storyboard.error());
    auto controller = (*storyboard)->instantiateViewController(identifier);
    if (!controller) return notLoaded(controller.error());
    return std::move(controller).value();
}

std::shared_ptr<ViewController> instantiateMainChatScene(std::string_view identifier, const Bundle& bundle) {
    // This goes through the typed template, so a failure is printed once and null is returned.
    return instantiateMainChatScene<ViewController>(identifier, bundle);
}

std::shared_ptr<const Nib> loadChatNib(std::string_view name, const Bundle& bundle) {
    registerChatClasses();
    auto nib = Nib::load(name, bundle);
    if (!nib) {
        detail::reportFailure(notLoaded(nib.error()));
        return nullptr;
    }
    return std::move(nib).value();
}

namespace detail {

Error sceneOfAnotherClass(std::string_view identifier, std::string_view found, std::string_view expected) {
    return Error{ErrorKind::typeMismatch,
                 "Interface file not loaded: " + std::string(mainChatStoryboardName) + " scene \"" +
                     std::string(identifier) + "\" is a " + std::string(found) + ", not a " +
                     std::string(expected)};
}

void reportFailure(const Error& error) { Log::print(error.message); }

} // namespace detail
} // namespace zorvane
