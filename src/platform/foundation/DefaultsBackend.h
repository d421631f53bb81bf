#pragma once

#include "platform/foundation/DefaultsValue.h"
#include "platform/foundation/Result.h"

namespace zorvane {

// Where a defaults store keeps its values between runs. The store owns the values in memory and calls
// its back-end under its own lock, so a back-end needs no locking of its own for these calls.
class DefaultsBackend {
  public:
    virtual ~DefaultsBackend() = default;

    // What was kept before; empty when nothing readable was.
    virtual DefaultsDictionary load() = 0;
    // Called after every change with all values; an error when they could not all be kept, in which case
    // what was kept before stays as it was.
    virtual Result<void> save(const DefaultsDictionary& values) = 0;
    // The host's explicit request to persist now.
    virtual Result<void> synchronize(const DefaultsDictionary& values) { return save(values); }
    // Forgets what was kept before, for when a removal could not be saved: a removed value (a logged-out
    // customer's token) must not stay kept meanwhile. The values in memory are saved again with the next change.
    virtual void discard() {}
};

} // namespace zorvane
