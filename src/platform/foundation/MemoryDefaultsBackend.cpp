/*
 * Keeps one dictionary in memory under a mutex. `load` and `saved` return copies, `save` replaces
 * the whole dictionary, and `synchronize` counts the call before doing the same save.
 */
#include "platform/foundation/MemoryDefaultsBackend.h"

namespace zorvane {

DefaultsDictionary MemoryDefaultsBackend::load() {
    std::lock_guard lock(mutex_);
    return saved_;
}

Result<void> MemoryDefaultsBackend::save(const DefaultsDictionary& values) {
    std::lock_guard lock(mutex_);
    saved_ = values;
    return Result<void>::success();
}

Result<void> MemoryDefaultsBackend::synchronize(const DefaultsDictionary& values) {
    ++synchronizeCount_;
    return save(values);
}

DefaultsDictionary MemoryDefaultsBackend::saved() const {
    std::lock_guard lock(mutex_);
    return saved_;
}

} // namespace zorvane
