/*
 * One log for the whole process, made on first use as a function-local static.
 */
#include "platform/ui/AnimationLog.h"

namespace zorvane {

AnimationLog& AnimationLog::shared() {
    static AnimationLog log;
    return log;
}

} // namespace zorvane
