/*
 * Writes hub lines to the foundation Log as "[hub] <level>: <text>", for example "[hub] warning:
 * No listener for "x".", and drops any line below the minimum level.
 */
#include "platform/hub/HubLog.h"

#include "platform/foundation/Log.h"

#include <string>

namespace zorvane {

namespace {

const char* levelName(HubLogLevel level) {
    switch (level) {
    case HubLogLevel::trace: return "trace";
    case HubLogLevel::debug: return "debug";
    case HubLogLevel::information: return "information";
    case HubLogLevel::warning: return "warning";
    case HubLogLevel::error: return "error";
    case HubLogLevel::critical: return "critical";
    case HubLogLevel::none: return "none";
    }
    return "?";
}

} // namespace

bool HubLog::isEnabled(HubLogLevel level) const {
    // Level none is never printed, so a minimum of none silences everything. With a minimum of
    // warning (3), only warning, error and critical pass.
    return level != HubLogLevel::none && static_cast<int>(level) >= static_cast<int>(minimum_);
}

void HubLog::print(HubLogLevel level, std::string_view text) const {
    if (!isEnabled(level)) return;
    std::string line = "[hub] ";
    line += levelName(level);
    line += ": ";
    line += text;
    Log::print(line);
}

} // namespace zorvane
