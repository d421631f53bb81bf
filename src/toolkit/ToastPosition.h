#pragma once

#include "platform/ui/Point.h"

namespace zorvane {

class View;

// Where on its host view a toast (or the activity view) is placed.
enum class ToastPosition { top, center, bottom };

// The centre, in the host view's coordinates, for a toast of `toast`'s current height at `position`.
// The gap to the safe area is the shared manager's `verticalPadding` at the moment of the call, whatever
// style the toast was built with, so one setting moves every toast placed afterwards.
Point centerPoint(ToastPosition position, const View& toast, const View& superview);

} // namespace zorvane
