#pragma once

#include <functional>

namespace zorvane {

// The completion a toast carries from the moment it is handed over until it is gone. The argument is
// true when a tap dismissed the toast, false otherwise.
struct ToastCompletionWrapper {
    std::function<void(bool didTap)> completion;
};

} // namespace zorvane
