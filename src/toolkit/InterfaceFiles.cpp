/*
 * Loads nibs and storyboards after making sure the toolkit classes are registered. The
 * registration happens at most once per process, even when several threads load at the same time.
 */
#include "toolkit/InterfaceFiles.h"

#include "toolkit/ToolkitClassRegistration.h"

#include <mutex>

namespace zorvane {
namespace {

void registerOnce() {
    static std::once_flag once;
    // Concurrent first calls wait until the one registration has finished. If it throws, a later
    // call tries again.
    std::call_once(once, registerToolkitClasses);
}

} // namespace

Result<std::shared_ptr<const Nib>> loadNib(std::string_view name, const Bundle& bundle) {
    registerOnce();
    return Nib::load(name, bundle);
}

Result<std::shared_ptr<Storyboard>> loadStoryboard(std::string_view name, const Bundle& bundle) {
    registerOnce();
    return Storyboard::load(name, bundle);
}

} // namespace zorvane
