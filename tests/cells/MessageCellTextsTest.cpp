/*
 * Checks the text helpers the message cells use, each called directly on hand-built records with
 * no table or cell: the delivery image an own message gets from its flags, how a server timestamp
 * becomes a local string, how the first letter of a name is taken, and when two records share a
 * message key.
 */
#include "cells/MessageCellTexts.h"
#include "records/ConversationsByUUID.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace zorvane {
namespace {

TEST(MessageCellTextsTest, DeliveryImageOfOwnMessages) {
    struct Case {
        std::optional<bool> isNotNewChat, isUpdateStatus, isSeen;
        std::string_view image;
        std::optional<bool> isFailed = std::nullopt;
    };
    // Each case reads as isNotNewChat, isUpdateStatus, isSeen, expected image, then isFailed. For
    // example {true, true, false} gives "tick" and {true, true, true} gives "read_reciept". Failed
    // rows expect an empty name whatever the other flags are, and isFailed false behaves like
    // unset.
    const std::vector<Case> cases{
        {true, std::nullopt, std::nullopt, "send_messagetime"},
        {true, false, true, "send_messagetime"},
        {true, true, true, "read_reciept"},
        {true, true, false, "tick"},
        {true, true, std::nullopt, "tick"},
        {false, std::nullopt, true, "read_reciept"},
        {std::nullopt, std::nullopt, false, "tick"},
        {std::nullopt, std::nullopt, std::nullopt, "tick"},
        // A failed message shows its failure alone, whatever its delivery flags say.
        {true, std::nullopt, std::nullopt, "", true},
        {true, true, true, "", true},
        {true, std::nullopt, std::nullopt, "send_messagetime", false},
    };
    for (const auto& c : cases) {
        ConversationsByUUID row{.isSeen = c.isSeen, .isUpdateStatus = c.isUpdateStatus, .isNotNewChat = c.isNotNewChat};
        row.isFailed = c.isFailed;
        // value_or(false) prints an unset flag as 0, so the trace tells which case failed without
        // showing whether a flag was unset or false.
        EXPECT_EQ(deliveryStatusImageName(row), c.image)
            << c.isNotNewChat.value_or(false) << c.isUpdateStatus.value_or(false) << c.isSeen.value_or(false)
            << c.isFailed.value_or(false);
    }
}

TEST(MessageCellTextsTest, ServerTimesAreShownInTheDevicesZoneAndLocale) {
    testing::TestEnvironment env;
    // Karachi is five hours ahead of UTC, so 14:07:09 UTC becomes 7:07 PM on the same day.
    EXPECT_EQ(utcToLocal("2024-03-05T14:07:09", *TimeZone::named("Asia/Karachi"), Locale::named("en_US")),
              "05 Mar 24 7:07 PM");
    // Read in the Gregorian calendar whatever the device's; written in the device's own (Buddhist year 2567).
    auto thai = utcToLocal("2024-03-05T14:07:09", TimeZone::utc(), Locale::named("th_TH"));
    ASSERT_TRUE(thai);
    EXPECT_NE(thai->find(" 67 "), std::string::npos) << *thai;
    // Only the exact form without a zone, a fraction or a space separator is read; an empty
    // string, a space separator, a trailing Z and fractional seconds all give nullopt.
    for (std::string_view bad : {"", "2024-03-05 14:07:09", "2024-03-05T14:07:09Z", "2024-03-05T14:07:09.5"})
        EXPECT_EQ(utcToLocal(bad, TimeZone::utc(), Locale::named("en_US")), std::nullopt) << bad;
}

TEST(MessageCellTextsTest, FirstLetterAndMessageKey) {
    EXPECT_EQ(getFirstLetterOfString(""), "");
    EXPECT_EQ(getFirstLetterOfString("amna"), "a");
    EXPECT_EQ(getFirstLetterOfString("e\xCC\x81tienne"), "e\xCC\x81"); // e + combining acute: one character

    // Equal non-empty tempChatIds give one key even when the ids differ; without one, or with an
    // empty one, the ids keep the keys apart.
    EXPECT_EQ(messageKey({.id = 7, .tempChatId = "T-1"}), messageKey({.id = 8, .tempChatId = "T-1"}));
    EXPECT_NE(messageKey({.id = 7}), messageKey({.id = 8}));
    EXPECT_NE(messageKey({.id = 7, .tempChatId = ""}), messageKey({.id = 8, .tempChatId = ""}));
}

} // namespace
} // namespace zorvane
