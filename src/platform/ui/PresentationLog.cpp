/*
 * Hands out the one process-wide log, created on its first use.
 */
#include "platform/ui/PresentationLog.h"

namespace zorvane {

PresentationLog& PresentationLog::shared() {
    static PresentationLog log;
    return log;
}

} // namespace zorvane
