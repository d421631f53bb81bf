#pragma once

#include "platform/ui/Size.h"

namespace zorvane {

class View;

// Turns the active constraints of a subtree into frames. Each axis is solved on its own by propagation:
// an equality between a view and its superview or a sibling fixes one edge, centre or size from the other;
// two known values of a view fix the rest. When propagation stops, a view without a size takes its
// `intrinsicContentSize` (heights are measured at the width already solved), then its current frame; a view
// without a position keeps its current one. Views that translate their autoresizing mask keep their frames.
class LayoutSolver {
  public:
    // Solves every view below `root` that is laid out by constraints; `root` keeps its own frame.
    static void solve(View& root);
    // As `solve`, with `root` `target.width` wide and its height taken from what its content needs; returns
    // that size without setting it on `root`.
    static Size fit(View& root, Size target);
};

} // namespace zorvane
