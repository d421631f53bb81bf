// Date::now() is declared with Date but reads the main loop's clock, so that tests that install a manual
// clock control the widget's notion of "now" too.
#include "platform/foundation/Date.h"
#include "platform/runloop/MainLoop.h"

namespace zorvane {

Date Date::now() {
    return MainLoop::shared().clock().now();
}

} // namespace zorvane
