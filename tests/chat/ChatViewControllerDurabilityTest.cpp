// What the store holds when a message leaves for the server: a process killed right after a send must
// still have the message (its row and its queued copy) so that it goes out again under the same
// tempChatId, which the server takes once, instead of being written again by the customer as a new one.

#include "ChatScreenFixture.h"

#include "platform/sqlite/Database.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"

#include <optional>
#include <string>
#include <utility>

namespace zorvane {
namespace {

class ChatDurabilityTest : public testing::ChatScreenTest {
  protected:
    // Rows and queued copies of `text` that another connection to the store file sees: what has been
    // committed, as a new process would find it.
    std::pair<int, int> committedCopies(const std::string& text) const {
        Database reader(store->databasePath);
        if (!reader.open()) return {-1, -1};
        auto count = [&](const char* sql) {
            auto rows = reader.executeQuery(sql, {Value(text)});
            return rows.ok() && rows->next() ? rows->int32(0).value_or(-1) : -1;
        };
        return {count("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS WHERE content = ?"),
                count("SELECT COUNT(*) FROM UNSENDNEWCHATMESSAGE WHERE message = ?")};
    }
};

TEST_F(ChatDurabilityTest, ATypedMessageIsCommittedAsARowAndQueuedBeforeItGoesOut) {
    open();
    auto hub = connectAndOpen();
    std::optional<std::pair<int, int>> atSend;
    hub->onCall = [&](const testing::RecordingHubConnection::Call& call) {
        if (call.method == "NewChat") atSend = committedCopies("Where is my parcel?");
    };
    screen->msgTextField.lock()->userTypes("Where is my parcel?");
    screen->sendButton.lock()->simulateTap();
    ASSERT_TRUE(atSend) << "the message did not go out";
    EXPECT_EQ(*atSend, std::make_pair(1, 1));
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"Where is my parcel?"}));
}

} // namespace
} // namespace zorvane
