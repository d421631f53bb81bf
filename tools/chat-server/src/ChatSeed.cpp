/*
 * Builds the demo organisation a server starts from, and switches an existing seed's business
 * hours for a whole week at once. standard() fills every field of a ChatSeed and points each topic
 * at the first channel. The two around-the-clock methods overwrite all seven days of the hours
 * that are already there.
 */
#include "ChatSeed.h"

namespace zorvane::chatserver {

ChatSeed ChatSeed::standard() {
    ChatSeed seed;
    seed.organisation = OrganizationData{.id = 1,
                                         .orgName = "zorvane-demo",
                                         .email = "support@zorvane.test",
                                         .phone = "+1 555 0100",
                                         .address = "1 Loopback Way",
                                         .displayname = "Zorvane Support",
                                         .timezone = "UTC",
                                         .errorCode = 0};
    // The widget's built-in default channel, so that an unconfigured demo connects.
    seed.channels = {"7b3e9c1a-04d2-4f86-a5e7-c19d3b62f850", "demo"};
    // Every topic reads seed.channels[0], so the channels must be assigned before this list. Only
    // topic 2 is group-assigned, and its groupId 7 matches the seed's groupId set below.
    seed.topics = {
        TopicDataModelClass{.topicId = 1, .channelId = seed.channels[0], .name = "Billing",
                            .message = "Tell us which invoice you are asking about.", .isGroupAssigned = false,
                            .topicVisibility = 1, .isTriggerBot = false, .isActive = true},
        TopicDataModelClass{.topicId = 2, .channelId = seed.channels[0], .groupId = 7,
                            .name = "Technical support", .message = "An engineer will be with you shortly.",
                            .isGroupAssigned = true, .topicVisibility = 1,
                            .customText = "Engineers typically reply in 5 minutes", .isTriggerBot = false,
                            .isActive = true},
        TopicDataModelClass{.topicId = 3, .channelId = seed.channels[0], .name = "Something else",
                            .isGroupAssigned = false, .topicVisibility = 1, .isTriggerBot = false,
                            .isActive = true},
    };
    // Monday to Friday 09:00-17:00 UTC, Saturday 10:00-14:00, Sunday closed.
    for (int day = 1; day <= 5; ++day) seed.hours.setDay(day, BusinessHours::Interval{9 * 60, 17 * 60});
    // Intervals are minutes of the day, so this one runs from 600 to 840. Days 1 to 6 are set here
    // and day 0 is left as BusinessHours constructs it; that is the Sunday the comment above calls
    // closed.
    seed.hours.setDay(6, BusinessHours::Interval{10 * 60, 14 * 60});
    seed.outsideHoursMessage =
        "We are outside business hours right now. Leave a message and we will reply when we are back.";
    seed.agentId = 42;
    seed.agentName = "Ada from Support";
    seed.groupId = 7;
    seed.groupName = "Support";
    return seed;
}

void ChatSeed::openAroundTheClock() {
    // The interval 0 to 1440 spans the whole day for each of days 0 to 6, replacing whatever hours
    // the seed had.
    for (int day = 0; day <= 6; ++day) hours.setDay(day, BusinessHours::Interval{0, 24 * 60});
}

void ChatSeed::closedAroundTheClock() {
    // nullopt leaves a day with no interval at all, so businessHourVerdict answers with the
    // outside-hours message for every day.
    for (int day = 0; day <= 6; ++day) hours.setDay(day, std::nullopt);
}

} // namespace zorvane::chatserver
