/*
 * Defines DateFormat::list(), which returns a single function-local static made on first call.
 */
#include "host_constants/DateFormat.h"

namespace zorvane {

const DateFormat& DateFormat::list() {
    static const DateFormat shared;
    return shared;
}

} // namespace zorvane
