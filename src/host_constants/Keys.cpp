/*
 * Serves the one shared Keys record, built on the first call.
 */
#include "host_constants/Keys.h"

namespace zorvane {

const Keys& Keys::list() {
    static const Keys shared;
    return shared;
}

} // namespace zorvane
