#pragma once

#include "toolkit/ToastPosition.h"
#include "toolkit/ToastStyle.h"

namespace zorvane {

// The process-wide defaults of the toast facility. Every step reads them when it happens: style,
// duration and position when a toast is requested without them, `isQueueEnabled` when a toast is handed
// over, `isTapToDismissEnabled` when a toast goes on screen, the fade duration at each fade. Main thread
// only, like the views it styles.
class ToastManager {
  public:
    static ToastManager& shared();

    ToastStyle style;
    bool isTapToDismissEnabled = true;
    bool isQueueEnabled = false;
    // Seconds a toast stays fully visible.
    double duration = 2.0;
    ToastPosition position = ToastPosition::bottom;

    // Back to the defaults above (tests; nothing in the widget resets the shared settings).
    void reset() { *this = ToastManager(); }
};

} // namespace zorvane
