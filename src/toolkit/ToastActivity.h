#pragma once

#include "platform/ui/Point.h"
#include "toolkit/ToastPosition.h"

namespace zorvane {

class View;

// A spinner in a rounded box over the host view: at most one per host view, styled by the shared
// toast style, faded in and out like a toast but with no duration, tap, queue or completion. It is not
// an active toast, so it never holds back a queued toast.

// Nothing happens while the host view has an indicator (also while it is still fading out).
void makeToastActivity(View& host, ToastPosition position);
void makeToastActivity(View& host, Point point);
// Fades the indicator out, then removes it; nothing without one.
void hideToastActivity(View& host);

} // namespace zorvane
