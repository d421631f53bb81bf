/*
 * Tests the JSON coding of NotificationChatData and the two callbacks of
 * SampleNotificationDelegate. Presenting a notification in the foreground must call its completion
 * once with one fixed options value. Each response must call its completion once and print exactly
 * one line chosen by its action identifier.
 */
#include "entry/NotificationChatData.h"
#include "entry/SampleNotificationDelegate.h"
#include "platform/json/RecordCoder.h"
#include "support/JsonAssertions.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace zorvane;

namespace {

// Both fields are optional: absent keys decode as empty, unknown keys are skipped, and count given
// as text fails to decode.
TEST(NotificationChatData, CodesItsTwoOptionalFields) {
    EXPECT_TRUE(zorvane::testing::jsonEquals(*json::encode(NotificationChatData{.conversationUid = "C"}),
                                             R"({"conversationUid":"C"})"));
    auto empty = json::decode<NotificationChatData>("{}");
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE(empty->conversationUid.has_value());
    EXPECT_FALSE(empty->count.has_value());
    EXPECT_EQ(json::decode<NotificationChatData>(R"({"count":3,"other":1})")->count, 3);
    EXPECT_FALSE(json::decode<NotificationChatData>(R"({"count":"3"})").ok());
}

TEST(SampleNotificationDelegate, ForegroundNotificationsShowWithAlertAndSound) {
    SampleNotificationDelegate delegate;
    int calls = 0;
    unsigned shown = 0;
    delegate.willPresent(UserNotification{}, [&](unsigned options) {
        ++calls;
        shown = options;
    });
    EXPECT_EQ(calls, 1);
    // The whole options value is pinned, so any added or dropped option fails.
    EXPECT_EQ(shown, 6u);
}

// Matching is case-sensitive: "snooze" falls through to "default", as does an empty identifier.
TEST(SampleNotificationDelegate, ResponsesPrintTheirAction) {
    const struct {
        std::string action;
        const char* printed;
    } cases[] = {
        {NotificationResponse::dismissActionIdentifier, "Dismiss Action"},
        {NotificationResponse::defaultActionIdentifier, "Open Action"},
        {"Snooze", "Snooze"},
        {"Delete", "Delete"},
        {"snooze", "default"},
        {"", "default"},
    };
    SampleNotificationDelegate delegate;
    for (const auto& c : cases) {
        // A new environment per case, so the log holds only this case's line.
        zorvane::testing::TestEnvironment env;
        CapturingSink& log = env.log();
        int calls = 0;
        delegate.didReceive(NotificationResponse{.actionIdentifier = c.action}, [&] { ++calls; });
        EXPECT_EQ(calls, 1) << c.action;
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.printed}) << c.action;
    }
}

} // namespace
