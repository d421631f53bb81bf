#pragma once

#include "platform/foundation/DefaultsBackend.h"

#include <atomic>
#include <mutex>

namespace zorvane {

// Keeps defaults in memory only: the store of tests and of a host that set no defaults directory.
// It counts explicit synchronizations so tests can see when the widget asked for one.
class MemoryDefaultsBackend final : public DefaultsBackend {
  public:
    explicit MemoryDefaultsBackend(DefaultsDictionary initial = {}) : saved_(std::move(initial)) {}

    DefaultsDictionary load() override;
    Result<void> save(const DefaultsDictionary& values) override;
    Result<void> synchronize(const DefaultsDictionary& values) override;

    int synchronizeCount() const { return synchronizeCount_.load(); }
    // What the last save handed over.
    DefaultsDictionary saved() const;

  private:
    mutable std::mutex mutex_;
    DefaultsDictionary saved_;
    std::atomic<int> synchronizeCount_{0};
};

} // namespace zorvane
