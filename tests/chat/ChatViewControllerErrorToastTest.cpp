/*
 * Checks the toast shown when the hub refuses a message. Each NewChatReceiver acknowledgement
 * should show "Error: " followed by its errorCodeDescription, or nothing after it when that field
 * is absent, and no label may contain "Optional(" or "nil".
 */
#include "ChatScreenFixture.h"
#include "ChatTestSupport.h"

namespace zorvane {
namespace {

using testing::ChatScreenTest;

using testing::collectLabelTexts;

TEST_F(ChatScreenTest, TheRefusalToastShowsThePlainErrorText) {
    open();
    auto hub = connectAndOpen();
    const std::pair<const char*, const char*> cases[] = {
        {R"({"tempChatId":"T1","errorCode":"101","errorCodeDescription":"Too long"})", "Error: Too long"},
        {R"({"tempChatId":"T2","errorCode":"102"})", "Error: "},
    };
    for (const auto& [acknowledgement, shown] : cases) {
        SCOPED_TRACE(shown);
        hub->receive("NewChatReceiver", acknowledgement);
        std::vector<std::string> texts;
        collectLabelTexts(*window, texts);
        EXPECT_NE(std::find(texts.begin(), texts.end(), shown), texts.end());
        for (const auto& text : texts) {
            EXPECT_EQ(text.find("Optional("), std::string::npos) << text;
            EXPECT_EQ(text.find("nil"), std::string::npos) << text;
        }
        // Letting ten seconds pass removes the toast, so the next case does not find the previous
        // text.
        env.advance(10); // the toast goes
    }
}

} // namespace
} // namespace zorvane
