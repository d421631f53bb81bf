#include "toolkit/ToastManager.h"

namespace zorvane {

ToastManager& ToastManager::shared() {
    static ToastManager manager; // made once, thread-safely, on first use; lives as long as the process
    return manager;
}

} // namespace zorvane
