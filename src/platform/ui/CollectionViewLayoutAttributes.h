#pragma once

#include "platform/ui/IndexPath.h"
#include "platform/ui/Rect.h"

namespace zorvane {

// Where one item goes, in the collection's content coordinates. A copy the layout hands out; subclasses of
// the layout change its frame (and the rest) before returning it.
struct CollectionViewLayoutAttributes {
    IndexPath indexPath;
    Rect frame;
    double alpha = 1;
    bool isHidden = false;
    int zIndex = 0;

    friend bool operator==(const CollectionViewLayoutAttributes&, const CollectionViewLayoutAttributes&) = default;
};

} // namespace zorvane
