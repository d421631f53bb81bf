#pragma once

#include "platform/runloop/MainLoop.h"

#include <cassert>

namespace zorvane {

// Views and layers belong to the main loop's thread; debug builds catch a setter called from a worker.
inline void assertMainThread() { assert(MainLoop::shared().isMainThread() && "view state changed off the main thread"); }

} // namespace zorvane
