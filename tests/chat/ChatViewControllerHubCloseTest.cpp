// How the end of a connection right after the customer's messages went out counts against them. A server closes
// the connection of a client whose hub message passes its limit, and stops reading there: the first call still
// unanswered is the one it would not take. A close of the server's that forbids coming back, or a WebSocket
// close for a message too big, fails that call's one text at once, with the server's words and no resend; a
// close that lets the client come back (a server going away, perhaps) does so only the second time; a connection
// lost without any close of the server's fails nothing. A call of several messages is not failed: the next
// flush sends them apart.
#include "ChatScreenFixture.h"

#include <boost/json/parse.hpp>

namespace zorvane {
namespace {

using testing::ChatScreenTest;
using testing::RecordingHubConnection;

// The provisional ids of the messages each "NewChat" or "BulkNewChat" carried, one list a call.
std::vector<std::vector<std::string>> messageCalls(const RecordingHubConnection& hub) {
    std::vector<std::vector<std::string>> calls;
    for (const auto& call : hub.calls()) {
        if (call.method != "NewChat" && call.method != "BulkNewChat") continue;
        const auto arguments = boost::json::parse(call.arguments).as_array();
        std::vector<std::string> ids;
        const auto add = [&](const boost::json::value& message) {
            ids.push_back(std::string(message.as_object().at("tempChatId").as_string()));
        };
        if (call.method == "NewChat") add(arguments[0]);
        else
            for (const auto& message : arguments[0].as_array()) add(message);
        calls.push_back(std::move(ids));
    }
    return calls;
}

class ChatHubCloseTest : public ChatScreenTest {
  protected:
    void write(const std::string& text, const std::string& tempChatId) {
        screen->sendNewChat("text", text, {}, tempChatId, screen->conversationUuID, screen->channelId,
                            screen->fcmtoken, true);
        env.runUntilIdle();
    }

    bool failed(const std::string& tempChatId) const {
        const auto index = screen->conversationArrayList.indexOfTempChatId(tempChatId);
        return index && screen->conversationArrayList[*index].isFailed == true;
    }

    // The connection comes back after it ended, its join completes, and the queue goes out again.
    void comeBack(RecordingHubConnection& hub) {
        hub.clearCalls();
        const auto id = "CID" + std::to_string(++connections);
        if (hub.state() == HubConnectionState::reconnecting) {
            hub.reconnect(id);
            env.advance(2); // the rejoin
        } else {
            env.advance(120); // the screen's own restart
            hub.open(id);
        }
        ASSERT_TRUE(hub.completeInvocation()) << "no join";
        env.runUntilIdle();
    }

    int connections = 0;
};

struct End {
    const char* name;
    std::function<void(RecordingHubConnection&)> end;
    // The end after which the long text is failed; 0: none of three.
    int failsAt;
    // What its reason then carries.
    std::string words;
};

void PrintTo(const End& end, std::ostream* out) { *out << end.name; }

class ChatHubEndTest : public ChatHubCloseTest, public ::testing::WithParamInterface<End> {};

TEST_P(ChatHubEndTest, AConnectionEndCountsAgainstTheTextAloneInTheCallTheServerStoppedAt) {
    const auto& c = GetParam();
    open();
    auto hub = connectAndOpen();
    write(std::string(64 * 1024, 'L'), "LONG");
    write("Typed after it", "SHORT");
    for (int end = 1; end <= 3; ++end) {
        SCOPED_TRACE(end);
        ASSERT_EQ(messageCalls(*hub).front(), std::vector<std::string>{"LONG"}) << "not sent alone first";
        c.end(*hub);
        env.runUntilIdle();
        const bool shouldFail = c.failsAt != 0 && end >= c.failsAt;
        ASSERT_EQ(failed("LONG"), shouldFail);
        EXPECT_FALSE(failed("SHORT"));
        ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
        if (!shouldFail) continue;
        // Failed with why, offering no resend; what was typed after it goes out without it.
        const auto why = screen->textRefusal("LONG");
        ASSERT_TRUE(why);
        EXPECT_TRUE(why->cause.starts_with("too long for the server")) << why->cause;
        EXPECT_NE(why->cause.find(c.words), std::string::npos) << why->cause;
        EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"SHORT"}}));
        return;
    }
    EXPECT_FALSE(screen->textRefusal("LONG"));
}

const End ends[] = {
    {"TheServersCloseForbiddingAReconnect",
     [](RecordingHubConnection& hub) {
         hub.close(Error{ErrorKind::other, "The server closed the connection: Connection closed with an error. "
                                           "The message exceeds the maximum size of 32768 bytes."});
     },
     1, "The message exceeds the maximum size of 32768 bytes"},
    {"AWebSocketCloseForAMessageTooBig",
     [](RecordingHubConnection& hub) {
         hub.willReconnect(Error{ErrorKind::network, "The server closed the WebSocket (code 1009)."});
     },
     1, "WebSocket close code 1009"},
    {"TheServersCloseLettingTheClientComeBack",
     [](RecordingHubConnection& hub) {
         hub.willReconnect(Error{ErrorKind::other, "The server closed the connection: Server is shutting down."});
     },
     2, "Server is shutting down."},
    {"ALossWithoutAnyCloseOfTheServers",
     [](RecordingHubConnection& hub) {
         hub.willReconnect(Error{ErrorKind::network, "The WebSocket connection was lost: End of file"});
     },
     0, ""},
    {"AStopWithoutWords", [](RecordingHubConnection& hub) { hub.close(); }, 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Ends, ChatHubEndTest, ::testing::ValuesIn(ends),
                         [](const ::testing::TestParamInfo<End>& info) { return std::string(info.param.name); });

// A call of several messages that the server closed the connection at is not failed: the next flush keeps each
// call within half its size, so that the one the server will not take goes alone, and is failed at the next
// close; the others go on.
TEST_F(ChatHubCloseTest, ACallOfSeveralMessagesCutByTheServerIsSentApartNextTime) {
    open();
    write("One", "T1");
    write("Two", "T2");
    write("Three", "T3");
    auto hub = connect();
    hub->open("CID");
    ASSERT_TRUE(hub->completeInvocation());
    env.runUntilIdle();
    ASSERT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"T1", "T2", "T3"}}));
    const Error refusal{ErrorKind::other, "The server closed the connection: Connection closed with an error."};
    hub->close(refusal);
    env.runUntilIdle();
    for (const auto* id : {"T1", "T2", "T3"}) EXPECT_FALSE(failed(id)) << id;
    ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"T1"}, {"T2"}, {"T3"}}))
        << "not sent apart";
    hub->close(refusal);
    env.runUntilIdle();
    EXPECT_TRUE(failed("T1"));
    ASSERT_TRUE(screen->textRefusal("T1"));
    EXPECT_NE(screen->textRefusal("T1")->cause.find("Connection closed with an error."), std::string::npos);
    EXPECT_FALSE(failed("T2"));
    EXPECT_FALSE(failed("T3"));
    ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"T2"}, {"T3"}}));
}

} // namespace
} // namespace zorvane
