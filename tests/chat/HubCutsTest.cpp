// Which limit on one hub message stands for a server, of one the server's words named, one a WebSocket close
// for a message too big taught (one byte under the text it was at), and what the server was seen to take; which
// failed texts what it took frees; and when the store is counted as having let a withdrawn limit go.
#include "chat/HubCuts.h"

#include "store/StoreFixture.h"
#include "support/CommitsRefused.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zorvane {
namespace {

const std::string server = "https://chat.example.test/chathub";
const HubCuts::Limit named{.bytes = 32768, .words = "The message exceeds the maximum size of 32768 bytes."};
const HubCuts::Limit tooBig{.bytes = 1999, .words = "The server closed the WebSocket (code 1009)."};

TEST(HubCutsTest, TheServersWordsOutweighATooBigCloseAndWhatTheServerTook) {
    // Each step learns a limit, or sees the server take a message of that many bytes.
    struct Step {
        std::optional<HubCuts::Limit> learned;
        std::size_t carried = 0;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::optional<std::size_t> stands;
    };
    const Case cases[] = {
        {"ATooBigClosesLimitGoesOnceTheServerTakesMore", {{tooBig}, {std::nullopt, 2000}}, std::nullopt},
        {"ATooBigClosesLimitStandsWhileTheServerTakesNoMore", {{tooBig}, {std::nullopt, 1999}}, 1999},
        {"ANamedLimitStandsWhateverTheServerTakes", {{named}, {std::nullopt, 40000}}, 32768},
        {"ATooBigClosesLimitDoesNotReplaceANamedOne", {{named}, {tooBig}}, 32768},
        {"ANamedLimitReplacesATooBigClosesOne", {{tooBig}, {named}}, 32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HubCuts cuts;
        for (const auto& step : c.steps) {
            if (step.learned) (void)cuts.learnLimit(nullptr, server, *step.learned);
            if (step.carried != 0) (void)cuts.carried(nullptr, server, step.carried);
        }
        const auto limit = cuts.limit(server);
        EXPECT_EQ(limit ? std::optional(limit->bytes) : std::nullopt, c.stands);
    }
}

// The server took a hub message of `took` bytes, over a limit a close for a message too big taught. A text its
// own such close failed that is larger than what was taken is not covered: it stays failed, and a limit one
// byte under the smallest of them stands. A text failed at its own close of no more than was taken is freed, as
// is a text refused before it went that fits under the limit standing; a text lost with the connection is not
// the withdrawal's to free.
TEST(HubCutsTest, WhatTheServerTookFreesTheTextsItCoversAndLeavesALimitUnderTheSmallestItDoesNot) {
    constexpr std::size_t took = 2000;
    const auto atItsOwnClose = [](std::size_t bytes) {
        return HubCuts::Failure{.cause = "closed at it", .bytes = bytes, .sendingAgainCannotHelp = true,
                                .onATooBigCloseAlone = true};
    };
    const auto refusedBeforeItWent = [](std::size_t bytes) {
        return HubCuts::Failure{.cause = "over the limit", .bytes = bytes, .sendingAgainCannotHelp = true,
                                .onATooBigCloseAlone = true, .refusedBeforeItWent = true};
    };
    const auto lost = [](std::size_t bytes) { return HubCuts::Failure{.cause = "lost", .bytes = bytes}; };
    struct Text {
        const char* id;
        HubCuts::Failure failure;
        bool freed;
    };
    struct Case {
        const char* name;
        std::vector<Text> texts;
        std::optional<std::size_t> stands;
    };
    const Case cases[] = {
        {"ATextAsLargeAsWhatWasTakenIsCovered",
         {{"AT", atItsOwnClose(took), true}, {"BEFORE", refusedBeforeItWent(took + 1), true},
          {"LOST", lost(took), false}},
         std::nullopt},
        {"ATextOneByteLargerKeepsALimitOneByteUnderIt",
         {{"AT", atItsOwnClose(took), true}, {"OVER", atItsOwnClose(took + 1), false},
          {"FITS", refusedBeforeItWent(took), true}, {"DOESNOT", refusedBeforeItWent(took + 1), false}},
         took},
        {"TheSmallestOfTheLargerTextsSetsTheLimit",
         {{"LARGEST", atItsOwnClose(5000), false}, {"SMALLEST", atItsOwnClose(3000), false},
          {"FITS", refusedBeforeItWent(2999), true}, {"DOESNOT", refusedBeforeItWent(3000), false}},
         2999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HubCuts cuts;
        ASSERT_TRUE(cuts.learnLimit(nullptr, server, tooBig));
        for (const auto& text : c.texts) cuts.noteFailure(text.id, text.failure);
        std::set<std::string> freed;
        EXPECT_TRUE(cuts.carried(nullptr, server, took, [&](std::vector<std::string> ids) {
            freed.insert(ids.begin(), ids.end());
        }));
        const auto limit = cuts.limit(server);
        EXPECT_EQ(limit ? std::optional(limit->bytes) : std::nullopt, c.stands);
        for (const auto& text : c.texts) {
            EXPECT_EQ(freed.contains(text.id), text.freed) << text.id;
            EXPECT_EQ(cuts.failure(text.id).has_value(), !text.freed) << text.id;
        }
    }
}

// A withdrawal inside a transaction that rolls back leaves the limit in the store: it is still owed, and the
// next event lets it go there.
class HubCutsStoreTest : public testing::StoreTest {};

TEST_F(HubCutsStoreTest, ALimitWhoseWithdrawalRolledBackGoesWithTheNextEvent) {
    const auto cuts = std::make_shared<HubCuts>();
    cuts->readIn(*store, server);
    ASSERT_TRUE(cuts->learnLimit(store.get(), server, tooBig));
    ASSERT_TRUE(store->recordedHubLimit(server));
    {
        testing::CommitsRefused refused(path());
        EXPECT_FALSE(store->runInTransaction([&] { EXPECT_TRUE(cuts->carried(store.get(), server, 2000)); }));
    }
    ASSERT_TRUE(store->recordedHubLimit(server)) << "the commit was not refused";
    EXPECT_FALSE(cuts->limit(server));
    EXPECT_FALSE(cuts->carried(store.get(), server, 1000));
    EXPECT_FALSE(store->recordedHubLimit(server));
}

} // namespace
} // namespace zorvane
