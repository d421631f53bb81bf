#pragma once

#include "BusinessHours.h"

#include "records/WebResponseForOrganization.h"
#include "records/WebResponseForTopics.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::chatserver {

// What the organisation looks like when the server starts: its name, channels, topics, hours and the
// agent who answers. Tests build their own or adjust the standard one before handing it to ChatState.
struct ChatSeed {
    OrganizationData organisation;
    // The channels a token can be issued for.
    std::vector<std::string> channels;
    std::vector<TopicDataModelClass> topics;
    BusinessHours hours;
    // The business-hours message outside the hours; inside them the message is empty (no welcome row).
    std::string outsideHoursMessage;
    std::int64_t agentId = 0;
    std::string agentName;
    std::int64_t groupId = 0;
    std::string groupName;

    // The demo organisation: the widget's default channel, three topics, weekday hours.
    static ChatSeed standard();

    // Open every day from 00:00 to 24:00, or closed every day, so that what a client sees does not depend on
    // the hour.
    void openAroundTheClock();
    void closedAroundTheClock();
};

} // namespace zorvane::chatserver
