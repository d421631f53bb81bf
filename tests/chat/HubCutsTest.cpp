// Which limit on one hub message stands for a server, of one the server's words named, one a WebSocket close
// for a message too big taught (one byte under the text it was at), and what the server was seen to take.
#include "chat/HubCuts.h"

#include <gtest/gtest.h>

#include <optional>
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

} // namespace
} // namespace zorvane
