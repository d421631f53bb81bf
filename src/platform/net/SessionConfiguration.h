#pragma once

#include "platform/net/BodyFilter.h"
#include "platform/net/TransferLimits.h"

namespace zorvane {

struct SessionConfiguration {
    TransferLimits limits;
    // When set, a reply outside 200...299 counts as a failure (kind `http`) and reaches the retrier; the
    // default session leaves statuses to its callers.
    bool validatesStatus = false;
    // A hard stop for retriers that never say no.
    int maximumRetryCount = 5;
    // When set, each reply's body is read through a filter it makes, and the size limit bounds what that
    // keeps (see BodyFilter).
    BodyFilterFactory bodyFilter;
};

} // namespace zorvane
