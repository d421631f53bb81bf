// The chat token runs out during a session: the hub refuses the old token, the screen fetches a new one
// and must still join, catch up and hear the agent, with nothing on the drawn screen twice.

#include "scenarios/ChatScreenScenarioFixture.h"

#include "cells/ConversationLoginUserTableViewCell.h"
#include "cells/ConversationTableViewCellNoLoginUser.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <algorithm>

namespace zorvane::testing {
namespace {

class ChatScreenTokenExpiryTest : public ChatScreenScenarioTest {
  protected:
    // Long enough for the screen to come online and join on one token, short enough to wait out.
    static constexpr auto tokenLifetime = std::chrono::seconds(5);

    chatserver::ServerConfig serverConfig() const override {
        auto config = quietConfig(true);
        config.tokenLifetime = tokenLifetime;
        return config;
    }

    // The message texts of the rows the table has drawn, newest first.
    std::vector<std::string> drawnMessages() const {
        std::vector<std::string> texts;
        auto table = screen->chatTableView.lock();
        table->layoutIfNeeded();
        for (const auto& cell : table->visibleCells()) {
            std::shared_ptr<Label> label;
            if (auto agent = std::dynamic_pointer_cast<ConversationTableViewCellNoLoginUser>(cell))
                label = agent->lblMessage.lock();
            else if (auto own = std::dynamic_pointer_cast<ConversationLoginUserTableViewCell>(cell))
                label = own->lblMessage.lock();
            if (label) texts.push_back(label->text().value_or(""));
        }
        return texts;
    }

    std::size_t drawnCount(const std::string& text) const {
        const auto drawn = drawnMessages();
        return static_cast<std::size_t>(std::count(drawn.begin(), drawn.end(), text));
    }

    ConversationsByUUID agentSays(const std::string& text) {
        auto sent = server->injectAgentMessage({.conversationUid = screen->conversationUuID, .content = text});
        EXPECT_TRUE(sent.ok());
        return sent ? *sent : ConversationsByUUID{};
    }
};

TEST_F(ChatScreenTokenExpiryTest, AfterANewTokenTheScreenRejoinsCatchesUpAndHearsTheAgent) {
    auto& chat = openOnline();
    send("Is my order on its way?");
    ASSERT_TRUE(waitUntil([&] { return chat.conversationArrayList.size() == 2 && serverHistory().size() == 2; }));
    const std::string oldToken = chat.tokenResult;
    const auto joinsBefore = joins();

    // The token runs out while the connection is up; the connection then drops, and every attempt to
    // negotiate again with the old token is refused.
    ASSERT_TRUE(env.loop().runUntil([&] { return !server->state().acceptsToken(oldToken); },
                                    2.0 * tokenLifetime.count()));
    server->dropHubConnections();
    ASSERT_TRUE(waitUntil([&] { return server->hubConnectionCount() == 0; }));
    const auto meanwhile = agentSays("Sent while you were away");

    // The screen's reconnect attempts run on its clock; the refusals bring a new token and a new connection.
    ASSERT_TRUE(advanceUntil([&] { return chat.tokenResult != oldToken && isOnline() && joins() > joinsBefore; }, 90));
    // The join on the new token was taken: the token speaks for the customer.
    EXPECT_FALSE(logContains("belongs to no customer"));
    EXPECT_FALSE(logContains(chat.tokenResult));

    ASSERT_TRUE(waitUntil([&] { return drawnCount("Sent while you were away") == 1; }));
    const auto after = agentSays("And one more thing");
    ASSERT_TRUE(waitUntil([&] { return drawnCount("And one more thing") == 1; }));

    // Each of the agent's messages is drawn once, in the server's order, and stored once.
    env.advance(1);
    EXPECT_EQ(drawnCount("Sent while you were away"), 1u);
    EXPECT_EQ(drawnCount("And one more thing"), 1u);
    const auto history = serverHistory();
    ASSERT_EQ(history.size(), 4u);
    std::vector<std::string> newestFirst;
    for (auto it = history.rbegin(); it != history.rend(); ++it) newestFirst.push_back(it->content.value_or(""));
    EXPECT_EQ(screenContents(), newestFirst);
    EXPECT_EQ(drawnMessages(), newestFirst);
    const auto stored = store().getAllConversation(chat.conversationUuID);
    for (const auto* message : {&meanwhile, &after}) {
        EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [&](const auto& r) { return r.id == message->id; }), 1)
            << message->content.value_or("");
    }
}

} // namespace
} // namespace zorvane::testing
