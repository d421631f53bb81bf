// What the server keeps of each message it received takes a bounded number of bytes, however long the text,
// and still tells whether a send carried a given text.

#include "HubFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zorvane::chatserver::test {
namespace {

using boost::json::array;

// Uses HubFixture's connected client and its newChat message builder as they are.
class SendsReceivedTest : public HubFixture {};

// Sends a short text and a 400 KiB text, each as both content and caption of a NewChat. It then
// finds the kept entry by tempChatId and checks that the entry matches its own text, rejects every
// near miss, and keeps a prefix no longer than SentText::keptBytes.
TEST_F(SendsReceivedTest, ASendIsKeptInBoundedBytesAndToldFromEveryOtherText) {
    const std::string longText(400 * 1024, 'x');
    std::string lastByteChanged = longText;
    lastByteChanged.back() = 'y';
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> others;
    };
    // The near misses for the long text differ only in the last byte, are one byte shorter or
    // longer, or equal exactly the kept prefix, so comparing the prefix alone could not tell them
    // apart.
    const Case cases[] = {
        {"a short text", "Where is my order?", {"Where is my order", "Where is my order!", ""}},
        {"a long text",
         longText,
         {lastByteChanged, longText.substr(0, longText.size() - 1), longText + "x",
          longText.substr(0, SentText::keptBytes)}},
    };
    auto client = connected();
    int sends = 0;
    for (const auto& [name, text, others] : cases) {
        SCOPED_TRACE(name);
        // The counter gives each send a distinct tempChatId, k-1 and then k-2, so each case finds
        // its own entry.
        const auto tempChatId = "k-" + std::to_string(++sends);
        auto message = newChat("kept@example.test", tempChatId, text);
        message["caption"] = text;
        ASSERT_TRUE(client->invoke("NewChat", array{message, true}));
        // Waiting for NewChatReceiver means the server has handled the send before its state is
        // read.
        ASSERT_TRUE(client->waitForCall("NewChatReceiver"));
        const auto entries = server->state().sendsReceived().entries();
        const auto sent = std::ranges::find_if(entries, [&](const auto& e) { return e.tempChatId.is(tempChatId); });
        ASSERT_NE(sent, entries.end());
        for (const auto* kept : {&sent->content, &sent->caption}) {
            EXPECT_TRUE(kept->is(text));
            for (const auto& other : others) EXPECT_FALSE(kept->is(other)) << "a text of " << other.size() << " bytes";
            EXPECT_LE(kept->prefix().size(), SentText::keptBytes);
        }
    }
}

} // namespace
} // namespace zorvane::chatserver::test
