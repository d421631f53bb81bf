#pragma once

#include <memory>
#include <vector>

namespace zorvane {

class View;

// The two lists of toasts a host view carries: those on screen (or fading), oldest first, and those
// waiting, next first. Made empty and attached to the host view on first read; they live as long as it.
class ToastList {
  public:
    using Toasts = std::vector<std::shared_ptr<View>>;

    static Toasts& active(View& host);
    static Toasts& queue(View& host);

  private:
    static Toasts& attachedList(View& host, const char* key);
};

} // namespace zorvane
