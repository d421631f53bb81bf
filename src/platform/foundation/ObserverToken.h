#pragma once

#include <functional>
#include <utility>

namespace zorvane {

// Keeps a block observer registered for as long as it lives; destroying or resetting it unregisters.
class ObserverToken {
  public:
    ObserverToken() = default;
    explicit ObserverToken(std::function<void()> unregister) : unregister_(std::move(unregister)) {}
    ~ObserverToken() { reset(); }

    ObserverToken(ObserverToken&& other) noexcept : unregister_(std::exchange(other.unregister_, nullptr)) {}
    ObserverToken& operator=(ObserverToken&& other) noexcept {
        if (this != &other) {
            reset();
            unregister_ = std::exchange(other.unregister_, nullptr);
        }
        return *this;
    }
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;

    // Unregisters now; later calls do nothing.
    void reset() {
        if (auto unregister = std::exchange(unregister_, nullptr)) unregister();
    }
    bool isActive() const { return static_cast<bool>(unregister_); }

  private:
    std::function<void()> unregister_;
};

} // namespace zorvane
