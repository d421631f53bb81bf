/*
 * Holds one process-wide picker back-end behind a mutex, a folder-based one by default. `install`
 * swaps in a new back-end and returns the old one; installing null restores a fresh default.
 */
#include "platform/ui/PickerBackend.h"

#include "platform/ui/FolderPickerBackend.h"

#include <mutex>

namespace zorvane {

namespace {

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

// The static is created on first use, so the default back-end exists before any caller reads it.
std::shared_ptr<PickerBackend>& sharedSlot() {
    static std::shared_ptr<PickerBackend> backend = std::make_shared<FolderPickerBackend>();
    return backend;
}

} // namespace

std::shared_ptr<PickerBackend> PickerBackend::shared() {
    std::lock_guard lock(sharedMutex());
    return sharedSlot();
}

std::shared_ptr<PickerBackend> PickerBackend::install(std::shared_ptr<PickerBackend> backend) {
    std::lock_guard lock(sharedMutex());
    auto previous = std::move(sharedSlot());
    sharedSlot() = backend ? std::move(backend) : std::make_shared<FolderPickerBackend>();
    return previous;
}

} // namespace zorvane
