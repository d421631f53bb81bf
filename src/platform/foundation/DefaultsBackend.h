#pragma once

#include "platform/foundation/DefaultsValue.h"

namespace zorvane {

// Where a defaults store keeps its values between runs. The store owns the values in memory and calls
// its back-end under its own lock, so a back-end needs no locking of its own for these calls.
class DefaultsBackend {
  public:
    virtual ~DefaultsBackend() = default;

    // What was kept before; empty when nothing readable was.
    virtual DefaultsDictionary load() = 0;
    // Called after every change with all values; false when they could not be kept.
    virtual bool save(const DefaultsDictionary& values) = 0;
    // The host's explicit request to persist now.
    virtual bool synchronize(const DefaultsDictionary& values) { return save(values); }
};

} // namespace zorvane
