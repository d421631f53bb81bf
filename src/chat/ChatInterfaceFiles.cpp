#include "chat/ChatInterfaceFiles.h"

#include "chat/ChatClassRegistration.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Storyboard.h"

#include <string>

namespace zorvane {
namespace {

// The platform's message names the file and what is wrong with it.
void reportFailure(const Error& error) { Log::print("Interface file not loaded: " + error.message); }

} // namespace

std::shared_ptr<ViewController> instantiateMainChatScene(std::string_view identifier, const Bundle& bundle) {
    registerChatClasses();
    auto storyboard = Storyboard::load(mainChatStoryboardName, bundle);
    if (!storyboard) {
        reportFailure(storyboard.error());
        return nullptr;
    }
    auto controller = (*storyboard)->instantiateViewController(identifier);
    if (!controller) {
        reportFailure(controller.error());
        return nullptr;
    }
    return std::move(controller).value();
}

std::shared_ptr<const Nib> loadChatNib(std::string_view name, const Bundle& bundle) {
    registerChatClasses();
    auto nib = Nib::load(name, bundle);
    if (!nib) {
        reportFailure(nib.error());
        return nullptr;
    }
    return std::move(nib).value();
}

namespace detail {

void reportSceneOfAnotherClass(std::string_view identifier, std::string_view found, std::string_view expected) {
    Log::print("Interface file not loaded: " + std::string(mainChatStoryboardName) + " scene \"" +
               std::string(identifier) + "\" is a " + std::string(found) + ", not a " + std::string(expected));
}

} // namespace detail
} // namespace zorvane
