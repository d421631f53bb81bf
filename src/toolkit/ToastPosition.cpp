/*
 * Computes where a toast's centre goes on its host from the host's bounds, its safe-area insets
 * and the toast's current height.
 */
#include "toolkit/ToastPosition.h"

#include "platform/ui/View.h"
#include "toolkit/ToastManager.h"

namespace zorvane {

Point centerPoint(ToastPosition position, const View& toast, const View& superview) {
    const double padding = ToastManager::shared().style.verticalPadding;
    const EdgeInsets insets = superview.safeAreaInsets();
    const Rect bounds = superview.bounds();
    const double halfHeight = toast.frame().height() / 2;
    const double x = bounds.width() / 2;
    switch (position) {
    case ToastPosition::top:
        return {x, halfHeight + padding + insets.top};
    case ToastPosition::center:
        return {x, bounds.height() / 2};
    case ToastPosition::bottom:
        break;
    }
    // Bottom example: host height 800, toast height 60, padding 10 and bottom inset 34 give y =
    // 800 - 30 - 44 = 726; the centre position uses neither padding nor insets.
    return {x, bounds.height() - halfHeight - (padding + insets.bottom)};
}

} // namespace zorvane
