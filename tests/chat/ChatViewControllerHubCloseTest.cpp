// How the end of a connection right after the customer's messages went out counts against them. A server
// reads a connection's messages in order and answers each one it takes, so when the connection ends, the
// first call not known read is the only one it may have stopped at; every other call the widget writes is an
// invocation the server answers. One text alone in that call is failed only on what was seen of it: two
// closes of the server's at it in a row (whatever the close says, but for the server's time-out, which says
// it heard nothing), or a WebSocket close for a message too big, fail it with the server's words and no
// resend; three ends in a row without such words fail it with why and a resend. A close at another call, or
// at nothing, holds nothing against a text. A call of several messages is never failed: the next flush sends
// them apart.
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

    // The server answers every invocation it read (the join's catch-up, receipts, typing notices): only the
    // customer's messages are left unanswered.
    void answerInvocations(RecordingHubConnection& hub) {
        while (hub.completeInvocation()) {
        }
        env.runUntilIdle();
    }

    int connections = 0;
};

struct End {
    const char* name;
    std::function<void(RecordingHubConnection&)> end;
    // The end after which the long text is failed; 0: none of three.
    int failsAt;
    // What its reason then carries, and whether a resend is offered.
    std::string words;
    bool resendOffered = false;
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
        answerInvocations(*hub);
        c.end(*hub);
        env.runUntilIdle();
        const bool shouldFail = c.failsAt != 0 && end >= c.failsAt;
        ASSERT_EQ(failed("LONG"), shouldFail);
        EXPECT_FALSE(failed("SHORT"));
        ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
        if (!shouldFail) continue;
        // Failed with why; what was typed after it goes out without it.
        const auto why = screen->textFailure("LONG");
        ASSERT_TRUE(why);
        EXPECT_EQ(screen->textRefusal("LONG").has_value(), !c.resendOffered);
        EXPECT_TRUE(why->cause.starts_with(c.resendOffered ? "the connection was lost each time it was sent"
                                                           : "too long for the server"))
            << why->cause;
        EXPECT_NE(why->cause.find(c.words), std::string::npos) << why->cause;
        EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"SHORT"}}));
        return;
    }
    EXPECT_FALSE(screen->textFailure("LONG"));
    EXPECT_EQ(messageCalls(*hub).front(), std::vector<std::string>{"LONG"}) << "not sent again";
}

const Error lost{ErrorKind::network, "The WebSocket connection was lost: End of file"};
const Error closeWithoutWhy{ErrorKind::other,
                            "The server closed the connection: Connection closed with an error."};

const End ends[] = {
    {"TheServersCloseForbiddingAReconnect",
     [](RecordingHubConnection& hub) {
         hub.close(Error{ErrorKind::other, "The server closed the connection: Connection closed with an error. "
                                           "The message exceeds the maximum size of 32768 bytes."});
     },
     2, "The message exceeds the maximum size of 32768 bytes"},
    {"TheCommonServersCloseWithoutWhy",
     [](RecordingHubConnection& hub) {
         hub.close(
             Error{ErrorKind::other, "The server closed the connection: Connection closed with an error."});
     },
     2, "Connection closed with an error."},
    {"TheServersTimeOut",
     [](RecordingHubConnection& hub) {
         hub.close(Error{ErrorKind::other, "The server closed the connection: Server timeout elapsed without "
                                           "receiving a message from the client."});
     },
     3, "may be longer than the server takes", true},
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
    {"ALossWithoutAnyCloseOfTheServers", [](RecordingHubConnection& hub) { hub.willReconnect(lost); }, 3,
     "may be longer than the server takes", true},
    {"AStopWithoutWords", [](RecordingHubConnection& hub) { hub.close(); }, 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Ends, ChatHubEndTest, ::testing::ValuesIn(ends),
                         [](const ::testing::TestParamInfo<End>& info) { return std::string(info.param.name); });

// What breaks a run of ends at the text: an answer to a call written after it (the server read the text), or
// a close at a call written before it and left unanswered (a rating too long for the server, say). Nothing is
// held against the text for those, and it is delivered once the connection carries it.
TEST_F(ChatHubCloseTest, OnlyEndsInARowAtTheTextItselfCountAgainstIt) {
    open();
    auto hub = connectAndOpen();
    write("Short", "T1");
    const std::vector<std::vector<std::string>> alone{{"T1"}};
    const auto closeAtTheText = [&] {
        ASSERT_EQ(messageCalls(*hub), alone);
        answerInvocations(*hub);
        hub->close(closeWithoutWhy);
        env.runUntilIdle();
    };
    ASSERT_NO_FATAL_FAILURE(closeAtTheText());
    ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    // Read by the server this time: a typing notice written after it is answered before the close.
    ASSERT_EQ(messageCalls(*hub), alone);
    screen->textViewDidChange(*screen->msgTextField.lock());
    ASSERT_TRUE(hub->completeInvocationOf("IndicateTyping"));
    hub->close(closeWithoutWhy);
    env.runUntilIdle();
    EXPECT_FALSE(failed("T1")) << "a close after the server had read it";
    ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    ASSERT_NO_FATAL_FAILURE(closeAtTheText());
    EXPECT_FALSE(failed("T1")) << "the first close of a new run";
    // A typing notice written before it, left unanswered: the close is held against the notice.
    hub->clearCalls();
    env.advance(120);
    hub->open("CID-TYPING");
    screen->textViewDidChange(*screen->msgTextField.lock());
    ASSERT_TRUE(hub->completeInvocationOf("CustomerJoinedFromMobile"));
    env.runUntilIdle();
    ASSERT_EQ(messageCalls(*hub), alone);
    hub->close(closeWithoutWhy);
    env.runUntilIdle();
    EXPECT_FALSE(failed("T1")) << "a close held against the typing notice before it";
    ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    ASSERT_NO_FATAL_FAILURE(closeAtTheText());
    EXPECT_FALSE(failed("T1")) << "the first close of a new run";
    ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    ASSERT_EQ(messageCalls(*hub), alone);
    hub->receive("NewChatReceiver",
                 R"({"tempChatId":"T1","conversationUid":"CONV","customerId":12,"groupId":4,)"
                 R"("isFromWidget":true,"content":"Short","id":501})");
    env.runUntilIdle();
    EXPECT_FALSE(failed("T1"));
    EXPECT_FALSE(screen->textFailure("T1"));
    EXPECT_TRUE(store->getAllUnSendNewChats().empty());
}

// A call of several messages that a connection ended at is not failed, whatever ended it: the next flush
// keeps each call within half its size, so that the one the connection will not carry goes alone and is
// judged alone; the others go on.
struct Cut {
    const char* name;
    std::vector<std::string> ids;
    Error end;
};

void PrintTo(const Cut& cut, std::ostream* out) {
    *out << cut.name;
}

class ChatHubCutCallTest : public ChatHubCloseTest, public ::testing::WithParamInterface<Cut> {};

TEST_P(ChatHubCutCallTest, ACallOfSeveralMessagesCutIsSentApartNextTime) {
    const auto& c = GetParam();
    open();
    for (const auto& id : c.ids)
        write("Text " + id, id);
    auto hub = connect();
    hub->open("CID");
    ASSERT_TRUE(hub->completeInvocation());
    env.runUntilIdle();
    ASSERT_EQ(messageCalls(*hub), std::vector<std::vector<std::string>>{c.ids});
    answerInvocations(*hub);
    hub->close(c.end);
    env.runUntilIdle();
    for (const auto& id : c.ids)
        EXPECT_FALSE(failed(id)) << id;
    ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    std::vector<std::vector<std::string>> apart;
    for (const auto& id : c.ids)
        apart.push_back({id});
    EXPECT_EQ(messageCalls(*hub), apart) << "not sent apart";
    // The first alone now: judged as any text alone.
    for (int end = 0; end < 3 && !failed("T1"); ++end) {
        if (end > 0) {
            ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
        }
        answerInvocations(*hub);
        hub->close(c.end);
        env.runUntilIdle();
    }
    EXPECT_TRUE(failed("T1"));
    EXPECT_TRUE(screen->textFailure("T1"));
    for (std::size_t i = 1; i < c.ids.size(); ++i)
        EXPECT_FALSE(failed(c.ids[i])) << c.ids[i];
    ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    EXPECT_EQ(messageCalls(*hub), std::vector<std::vector<std::string>>(apart.begin() + 1, apart.end()));
}

const Cut cuts[] = {
    {"TwoAtAClose", {"T1", "T2"}, closeWithoutWhy},
    {"ThreeAtAClose", {"T1", "T2", "T3"}, closeWithoutWhy},
    {"TwoAtALoss", {"T1", "T2"}, lost},
};

INSTANTIATE_TEST_SUITE_P(Cuts, ChatHubCutCallTest, ::testing::ValuesIn(cuts),
                         [](const ::testing::TestParamInfo<Cut>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace zorvane
