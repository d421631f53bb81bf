#pragma once

#include <mutex>
#include <utility>

namespace zorvane {

// A factory that tests or hosts install in place of a built-in default, read from any thread.
template <class Factory> class InstalledFactory {
  public:
    // The installed factory; empty when the default applies.
    Factory get() const {
        std::lock_guard lock(mutex_);
        return factory_;
    }
    // Installs `factory` (empty: the default again) and returns the previous one.
    Factory exchange(Factory factory) {
        std::lock_guard lock(mutex_);
        return std::exchange(factory_, std::move(factory));
    }

  private:
    mutable std::mutex mutex_;
    Factory factory_;
};

} // namespace zorvane
