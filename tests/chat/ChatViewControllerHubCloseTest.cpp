// How the end of a connection counts against the customer's messages the server had not answered. A server
// may answer in any order, so an answer says only that its own call was read: an end is held against a call
// by its size. A close naming the server's limit (or a WebSocket close for a message too big, against the
// largest call) refuses at once a text alone in a call over it, and the limit learned refuses such a text
// before it goes; any other end counts against the largest unanswered call: two closes of the server's (but
// for its time-out, which says it heard nothing) refuse a text, three ends fail it with why and a resend. A
// smaller call, written before or after, is never held against, nor is a text behind a call that is not the
// customer's (a rating, a catch-up). Where an end leaves it unclear which text it was at, the queue goes one
// message at a time until each is answered or failed.
#include "ChatScreenFixture.h"

#include "entry/CustomerSession.h"
#include "platform/hub/HubProtocol.h"
#include "platform/ui/Button.h"
#include "support/CommitsRefused.h"
#include "support/WriteFaults.h"

#include <boost/json/parse.hpp>

#include <chrono>
#include <set>
#include <thread>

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

    void goOneAtATime(std::shared_ptr<RecordingHubConnection>& hub);

    // `text` goes alone under `tempChatId`, and the server closes the WebSocket at it for a message too big: it
    // is refused, and a limit one byte under it learned.
    void cutForItsSize(RecordingHubConnection& hub, const std::string& tempChatId, const std::string& text) {
        write(text, tempChatId);
        ASSERT_EQ(messageCalls(hub), std::vector<std::vector<std::string>>{{tempChatId}});
        answerInvocations(hub);
        hub.willReconnect(Error{ErrorKind::network, "The server closed the WebSocket (code 1009)."});
        env.runUntilIdle();
        ASSERT_TRUE(screen->textRefusal(tempChatId)) << tempChatId;
        ASSERT_TRUE(store->recordedHubLimit(screen->serverUrl)) << "nothing was learned";
    }

    // `kept` (2,000 characters) is cut for its size under KEPT, and BIG (2,500), typed once the connection is
    // back, is refused before it goes on what that taught.
    static inline const std::string kept = std::string(2000, 'k');
    void refuseBigOnTheCutAtKept(RecordingHubConnection& hub) {
        ASSERT_NO_FATAL_FAILURE(cutForItsSize(hub, "KEPT", kept));
        ASSERT_NO_FATAL_FAILURE(comeBack(hub));
        write(std::string(2500, 'b'), "BIG");
        ASSERT_TRUE(screen->textRefusal("BIG"));
        ASSERT_TRUE(messageCalls(hub).empty());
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

    // The server's row of the customer's text under `tempChatId`, as its answer, echo, catch-up and pages carry
    // it.
    static std::string serverRow(const std::string& tempChatId, const std::string& text, int id) {
        return R"({"tempChatId":")" + tempChatId + R"(","conversationUid":"CONV","customerId":12,"groupId":4,)"
               R"("isFromWidget":true,"type":"text","timestamp":"2024-03-05T07:08:10","content":")" +
               text + R"(","id":)" + std::to_string(id) + "}";
    }
    void answer(RecordingHubConnection& hub, const std::string& tempChatId, const std::string& text, int id) {
        hub.receive("NewChatReceiver", serverRow(tempChatId, text, id));
        env.runUntilIdle();
    }

    // Whether the store holds the row of `tempChatId` once, not failed. What the session held is written by the
    // store's own retry, on a worker, a second after each try: waited for, on the clock and briefly in real time.
    bool heldTextStored(const std::string& tempChatId) {
        const auto stored = [&] {
            const auto rows = store->getAllConversation("CONV");
            return std::ranges::count_if(rows, [&](const ConversationsByUUID& row) {
                       return row.tempChatId == tempChatId && row.isFailed != true;
                   }) == 1;
        };
        for (int second = 0; second < 20 && !stored(); ++second) {
            env.advance(1);
            env.runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return stored();
    }

    // The stored row of `tempChatId` in conversation `conversation`, when the store holds one.
    std::optional<ConversationsByUUID> storedRow(const std::string& tempChatId,
                                                 const std::string& conversation = "CONV") const {
        for (auto& row : store->getAllConversation(conversation))
            if (row.tempChatId == tempChatId) return row;
        return std::nullopt;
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
     1, "The message exceeds the maximum size of 32768 bytes"},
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

const Error closeNamingTheLimit{
    ErrorKind::other, "The server closed the connection: Connection closed with an error. The message "
                      "exceeds the maximum size of 32768 bytes."};
const Error messageTooBig{ErrorKind::network, "The server closed the WebSocket (code 1009)."};

// The server answers the other calls late, with an error or never: the text over its limit is judged on its
// own call all the same, and the texts typed after it are delivered once, in order, in the same run.
struct LateAnswer {
    const char* name;
    // The call the server leaves unanswered (or answers with an error) at every connection.
    const char* method;
    bool withAnError;
    Error end;
    int failsAt;
};

void PrintTo(const LateAnswer& late, std::ostream* out) {
    *out << late.name;
}

class ChatHubLateAnswerTest : public ChatHubCloseTest, public ::testing::WithParamInterface<LateAnswer> {};

TEST_P(ChatHubLateAnswerTest, ATextIsJudgedOnItsOwnCallWhateverTheOtherCallsAnswer) {
    const auto& c = GetParam();
    open();
    auto hub = connectAndOpen();
    write(std::string(40 * 1000, 'L'), "LONG");
    write("First after it", "S1");
    write("Second after it", "S2");
    for (int end = 1; end <= c.failsAt; ++end) {
        SCOPED_TRACE(end);
        // A typing notice, so that one is written on every connection.
        screen->textViewDidChange(*screen->msgTextField.lock());
        env.runUntilIdle();
        // Everything but the method left late is answered; that one with an error, or not at all.
        while (hub->completeInvocationOf("IndicateTyping") || hub->completeInvocationOf("ReadReceipt")) {
        }
        if (std::string(c.method) != "IndicateTyping") (void)hub->completeInvocationOf("IndicateTyping");
        if (c.withAnError)
            while (hub->failInvocation("Method failed")) {
            }
        env.runUntilIdle();
        hub->close(c.end);
        env.runUntilIdle();
        ASSERT_EQ(failed("LONG"), end == c.failsAt);
        EXPECT_FALSE(failed("S1"));
        EXPECT_FALSE(failed("S2"));
        ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    }
    EXPECT_TRUE(screen->textFailure("LONG"));
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"S1", "S2"}}));
}

const LateAnswer lateAnswers[] = {
    {"CatchUpNeverAnsweredAtTheServersClose", "SyncMessages", false, closeNamingTheLimit, 1},
    {"CatchUpAnsweredWithAnErrorAtTheServersClose", "SyncMessages", true, closeNamingTheLimit, 1},
    {"CatchUpNeverAnsweredAtLosses", "SyncMessages", false, lost, 3},
    {"TypingNoticeNeverAnsweredAtClosesWithoutWhy", "IndicateTyping", false, closeWithoutWhy, 2},
    {"TypingNoticeAnsweredWithAnErrorAtLosses", "IndicateTyping", true, lost, 3},
};

INSTANTIATE_TEST_SUITE_P(Late, ChatHubLateAnswerTest, ::testing::ValuesIn(lateAnswers),
                         [](const ::testing::TestParamInfo<LateAnswer>& info) {
                             return std::string(info.param.name);
                         });

// A close that names a size is about a call that could be that big, never about a smaller one written before
// it: "Hi" is delivered, the long text refused, and a text as long typed after is refused without being sent.
TEST_F(ChatHubCloseTest, ACloseNamingASizeRefusesOnlyTheCallOverIt) {
    const Error* endings[] = {&messageTooBig, &closeNamingTheLimit};
    for (const auto* end : endings) {
        SCOPED_TRACE(end->message);
        // Each case on a store of its own, the queue empty.
        const std::string n = end == &messageTooBig ? "A" : "B";
        open();
        auto hub = connectAndOpen("CID-" + n);
        write("Hi", "HI-" + n);
        write(std::string(64 * 1024, 'L'), "LONG-" + n);
        answerInvocations(*hub);
        if (end == &messageTooBig)
            hub->willReconnect(*end);
        else
            hub->close(*end);
        env.runUntilIdle();
        EXPECT_TRUE(screen->textRefusal("LONG-" + n));
        EXPECT_FALSE(failed("HI-" + n));
        ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
        EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"HI-" + n}}));
        hub->receive("NewChatReceiver", R"({"tempChatId":"HI-)" + n +
                                            R"(","conversationUid":"CONV","customerId":12,"groupId":4,)"
                                            R"("isFromWidget":true,"content":"Hi","id":)" +
                                            std::to_string(600 + connections) + "}");
        env.runUntilIdle();
        // What the close taught goes for the next text too: refused before it goes, and nothing cut for it.
        hub->clearCalls();
        write(std::string(65 * 1024, 'M'), "MORE-" + n);
        EXPECT_TRUE(messageCalls(*hub).empty());
        EXPECT_TRUE(screen->textRefusal("MORE-" + n));
        EXPECT_EQ(hub->state(), HubConnectionState::connected);
        EXPECT_TRUE(store->getAllUnSendNewChats().empty());
        screen->close();
        screen.reset();
        env.advance(60);
    }
}

// What was learned of the server's limit, and of a text's ends, outlives the screen: a screen opened again
// refuses a text over the limit before it goes, and counts on from the ends its text met before.
TEST_F(ChatHubCloseTest, WhatTheEndsTaughtOutlivesAReopen) {
    open();
    auto hub = connectAndOpen();
    write(std::string(40 * 1000, 'L'), "LONG");
    answerInvocations(*hub);
    hub->close(closeNamingTheLimit);
    env.runUntilIdle();
    ASSERT_TRUE(screen->textRefusal("LONG"));
    write("Short", "T1");
    screen->close();
    screen.reset();
    env.advance(60);

    open();
    hub = connectAndOpen("CID-AGAIN");
    write(std::string(33 * 1000, 'M'), "MORE");
    EXPECT_TRUE(screen->textRefusal("MORE"));
    // The short text queued went at the join; only it was sent.
    hub->close(lost);
    env.runUntilIdle();
    screen->close();
    screen.reset();
    env.advance(60);
    // Its first end was counted by the screen before: two more with this one fail it.
    open();
    hub = connect();
    hub->open("CID-THIRD");
    ASSERT_TRUE(hub->completeInvocation()) << "no join";
    env.runUntilIdle();
    for (int end = 2; end <= 3; ++end) {
        SCOPED_TRACE(end);
        if (end > 2) {
            ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
        }
        EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"T1"}}));
        answerInvocations(*hub);
        EXPECT_FALSE(failed("T1"));
        hub->willReconnect(lost);
        env.runUntilIdle();
    }
    EXPECT_TRUE(failed("T1"));
    EXPECT_TRUE(screen->textFailure("T1"));
}

// Losses with no word of the server's at a text no larger than a call the server has answered are the
// network's (a drop, a bad line): they hold nothing against it, however many, and it is delivered once a
// connection carries it. A text as large as the one carried is no larger.
TEST_F(ChatHubCloseTest, LossesAtATextNoLargerThanOneCarriedFailNothing) {
    for (const std::size_t bytes : {std::size_t{2000}, std::size_t{5}}) {
        SCOPED_TRACE(bytes);
        // Both go queued, each alone in the join's flush: calls of one size where the texts are.
        open();
        const auto carried = "CARRIED" + std::to_string(bytes);
        const auto text = "TLOSSES" + std::to_string(bytes);
        write(std::string(2000, 'c'), carried);
        auto hub = connect();
        // As long as the ids the connections after it get: each message carries its connection's.
        hub->open(bytes == 2000 ? "CIDA" : "CIDB");
        ASSERT_TRUE(hub->completeInvocation()) << "no join";
        env.runUntilIdle();
        ASSERT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{carried}}));
        const auto carriedCall = hub->calls().back();
        // Answered without the fields its follow-up needs: no larger call goes with it.
        hub->receive("NewChatReceiver", R"({"tempChatId":")" + carried +
                                            R"(","conversationUid":"CONV","customerId":12,"content":"c","id":)" +
                                            std::to_string(700 + bytes) + "}");
        env.runUntilIdle();
        answerInvocations(*hub);
        hub->willReconnect(lost);
        env.runUntilIdle();
        write(std::string(bytes, 't'), text);
        for (int loss = 1; loss <= 4; ++loss) {
            SCOPED_TRACE(loss);
            ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
            ASSERT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{text}}));
            if (bytes == 2000) {
                ASSERT_EQ(hub->calls().back().arguments.size(), carriedCall.arguments.size()) << "not as large";
            }
            answerInvocations(*hub);
            hub->willReconnect(lost);
            env.runUntilIdle();
            EXPECT_FALSE(failed(text));
        }
        EXPECT_FALSE(screen->textFailure(text));
        // Delivered once a connection carries it.
        ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
        answer(*hub, text, "t", 800 + static_cast<int>(bytes));
        EXPECT_TRUE(store->getAllUnSendNewChats().empty());
        screen->close();
        screen.reset();
        env.advance(60);
    }
}

// Of two limits the server's words name, the smaller stands; a close naming one under 1 KiB is about something
// else than the widget's texts, and teaches nothing.
TEST_F(ChatHubCloseTest, TheSmallerNamedLimitStandsAndOneUnderAKibibyteIsNoneOfTheTexts) {
    open();
    auto hub = connectAndOpen();
    const auto closeNaming = [](std::size_t bytes) {
        return Error{ErrorKind::other, "The server closed the connection: Connection closed with an error. The "
                                       "message exceeds the maximum size of " +
                                           std::to_string(bytes) + " bytes."};
    };
    // Under 1 KiB: a text of 900 bytes typed after it still goes.
    write(std::string(3000, 'a'), "A");
    answerInvocations(*hub);
    hub->close(closeNaming(512));
    env.runUntilIdle();
    EXPECT_FALSE(screen->textRefusal("A"));
    ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    answer(*hub, "A", "a", 901);
    hub->clearCalls();
    write(std::string(900, 'b'), "B");
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"B"}}));
    answer(*hub, "B", "b", 902);
    // 32 KiB, then 16 KiB: a text of 17 KB is refused before it goes.
    for (const auto& [id, bytes] : {std::pair{std::string("C"), std::size_t{32768}}, {std::string("D"), std::size_t{16384}}}) {
        write(std::string(40 * 1000, 'c'), id);
        answerInvocations(*hub);
        hub->close(closeNaming(bytes));
        env.runUntilIdle();
        EXPECT_TRUE(screen->textRefusal(id)) << id;
        ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    }
    hub->clearCalls();
    write(std::string(17 * 1000, 'e'), "E");
    EXPECT_TRUE(messageCalls(*hub).empty());
    EXPECT_TRUE(screen->textRefusal("E"));
    ASSERT_TRUE(store->recordedHubLimit(screen->serverUrl));
    EXPECT_EQ(store->recordedHubLimit(screen->serverUrl)->bytes, 16384u);
}

// What the ends taught is kept in the store for a later process: the server's limit, and the ends a text met.
TEST_F(ChatHubCloseTest, WhatTheEndsTaughtOutlivesTheProcess) {
    open();
    auto hub = connectAndOpen();
    write(std::string(40 * 1000, 'L'), "LONG");
    answerInvocations(*hub);
    hub->close(closeNamingTheLimit);
    env.runUntilIdle();
    ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    write("Short", "T1");
    answerInvocations(*hub);
    hub->willReconnect(lost);
    env.runUntilIdle();
    ASSERT_FALSE(failed("T1"));

    asALaterProcess();
    hub = connect();
    hub->open("CID-LATER");
    ASSERT_TRUE(hub->completeInvocation()) << "no join";
    env.runUntilIdle();
    // The text refused keeps its reason, and offers no resend.
    EXPECT_TRUE(screen->textRefusal("LONG"));
    for (int end = 2; end <= 3; ++end) {
        SCOPED_TRACE(end);
        if (end > 2) {
            ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
        }
        EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"T1"}}));
        answerInvocations(*hub);
        hub->willReconnect(lost);
        env.runUntilIdle();
    }
    EXPECT_TRUE(failed("T1")) << "the ends the first process counted were not kept";
    ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    write(std::string(33 * 1000, 'M'), "MORE");
    EXPECT_TRUE(messageCalls(*hub).empty()) << "sent past the limit the first process learned";
    EXPECT_TRUE(screen->textRefusal("MORE"));
}

// A WebSocket close for a message too big names no size: it refuses the text alone at it, and a text as long
// before it goes, only until the server shows it took that text (its late answer, its echo, its row in a
// catch-up or a history page). Then that text shows delivered once, no limit stands for the server, in memory
// nor in the store, a text refused on that close alone goes again, and a longer one goes.
struct Evidence {
    const char* name;
    // Shows the server's row of `text` under `tempChatId` with the server id `id`.
    std::function<void(ChatHubCloseTest&, std::shared_ptr<RecordingHubConnection>&, const std::string& tempChatId,
                       const std::string& text)>
        show;
};

void PrintTo(const Evidence& evidence, std::ostream* out) {
    *out << evidence.name;
}

class ChatHubTooBigCloseTest : public ChatHubCloseTest, public ::testing::WithParamInterface<Evidence> {
  public:
    using ChatHubCloseTest::answer;
    using ChatHubCloseTest::connectAndOpen;
    using ChatHubCloseTest::open;
    using ChatHubCloseTest::serverRow;
    testing::TestEnvironment& environment() { return env; }
    testing::StubApiClient& restClient() { return *api; }
    std::shared_ptr<ChatViewController>& chat() { return screen; }
};

TEST_P(ChatHubTooBigCloseTest, WhatTheServerShowsItTookOutweighsACloseThatNamedNoSize) {
    open();
    auto hub = connectAndOpen();
    ASSERT_NO_FATAL_FAILURE(refuseBigOnTheCutAtKept(*hub));

    GetParam().show(*this, hub, "KEPT", kept);
    env.runUntilIdle();
    EXPECT_EQ(std::ranges::count_if(screen->conversationArrayList,
                                    [](const ConversationsByUUID& row) { return row.tempChatId == "KEPT"; }),
              1);
    EXPECT_FALSE(failed("KEPT"));
    EXPECT_FALSE(screen->textFailure("KEPT"));
    EXPECT_FALSE(store->recordedHubLimit(screen->serverUrl));
    EXPECT_FALSE(store->recordedTextFailures().contains("KEPT"));
    // The text refused on that close alone goes again, and so does a longer one.
    EXPECT_FALSE(failed("BIG"));
    EXPECT_FALSE(screen->textFailure("BIG"));
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"BIG"}}));
    hub->clearCalls();
    write(std::string(3000, 'l'), "LONGER");
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"LONGER"}}));
}

const Evidence evidence[] = {
    {"ItsLateAnswer",
     [](ChatHubCloseTest&, std::shared_ptr<RecordingHubConnection>& hub, const std::string& id,
        const std::string& text) { hub->receive("NewChatReceiver", ChatHubTooBigCloseTest::serverRow(id, text, 701)); }},
    {"ItsEcho",
     [](ChatHubCloseTest&, std::shared_ptr<RecordingHubConnection>& hub, const std::string& id,
        const std::string& text) { hub->receive("ReceiveMessage", ChatHubTooBigCloseTest::serverRow(id, text, 701)); }},
    {"ItsRowInABulkAnswer",
     [](ChatHubCloseTest&, std::shared_ptr<RecordingHubConnection>& hub, const std::string& id,
        const std::string& text) {
         hub->receive("BulkNewChatListener",
                      R"({"conversationVMList":[)" + ChatHubTooBigCloseTest::serverRow(id, text, 701) + "]}");
     }},
    {"ItsRowInACatchUp",
     [](ChatHubCloseTest&, std::shared_ptr<RecordingHubConnection>& hub, const std::string& id,
        const std::string& text) {
         hub->receive("SyncMessagesListener",
                      R"({"listConversationVM":[)" + ChatHubTooBigCloseTest::serverRow(id, text, 701) + "]}");
     }},
    // The server keeps it in another conversation than the screen's: it took it all the same.
    {"ItsRowInACatchUpOfAnotherConversation",
     [](ChatHubCloseTest&, std::shared_ptr<RecordingHubConnection>& hub, const std::string& id,
        const std::string& text) {
         auto row = ChatHubTooBigCloseTest::serverRow(id, text, 701);
         row.replace(row.find("\"CONV\""), 6, "\"ELSEWHERE\"");
         hub->receive("SyncMessagesListener", R"({"listConversationVM":[)" + row + "]}");
     }},
    {"ItsRowInAHistoryPage",
     [](ChatHubCloseTest& base, std::shared_ptr<RecordingHubConnection>& hub, const std::string& id,
        const std::string& text) {
         auto& test = static_cast<ChatHubTooBigCloseTest&>(base);
         test.chat()->close();
         test.chat().reset();
         test.environment().advance(60);
         test.open();
         hub = test.connectAndOpen("CID-PAGE");
         auto& api = test.restClient();
         ASSERT_FALSE(api.historyRequests.empty());
         ConversationsByUUID row{.id = 701, .customerId = 12, .content = text, .timestamp = "2024-03-05T07:08:10",
                                 .type = "text", .conversationUid = "CONV"};
         row.tempChatId = id;
         row.isFromWidget = true;
         api.historyRequests.back().onSuccess(
             WebResponseConversationByUUID{.isSuccess = true, .totalPages = 1, .result = std::vector{row}});
     }},
};

INSTANTIATE_TEST_SUITE_P(Evidence, ChatHubTooBigCloseTest, ::testing::ValuesIn(evidence),
                         [](const ::testing::TestParamInfo<Evidence>& info) {
                             return std::string(info.param.name);
                         });

// The server shows it took the text a close for a message too big was at, and the chat is closed, or the
// process ends, in that same turn: the limit goes, and the longer text refused on it alone is queued again in
// the same step, never left failed for a limit no longer known. The next screen, or process, sends it once.
struct TurnEnd {
    const char* name;
    bool laterProcess;
};

void PrintTo(const TurnEnd& end, std::ostream* out) {
    *out << end.name;
}

class ChatHubWithdrawalTest : public ChatHubCloseTest, public ::testing::WithParamInterface<TurnEnd> {};

TEST_P(ChatHubWithdrawalTest, WhatAWithdrawalFreesIsSentOnceWhateverEndsTheTurn) {
    open();
    auto hub = connectAndOpen();
    ASSERT_NO_FATAL_FAILURE(refuseBigOnTheCutAtKept(*hub));

    // Its late answer, and the chat ends in that very turn.
    hub->receive("NewChatReceiver", serverRow("KEPT", kept, 701));
    if (GetParam().laterProcess) {
        asALaterProcess();
    } else {
        screen->close();
        screen.reset();
        env.advance(60);
        open();
    }
    EXPECT_FALSE(store->recordedHubLimit(screen->serverUrl));
    hub = connect();
    hub->open("CID-NEXT");
    ASSERT_TRUE(hub->completeInvocation()) << "no join";
    env.runUntilIdle();
    EXPECT_FALSE(failed("BIG"));
    EXPECT_FALSE(screen->textFailure("BIG"));
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"BIG"}}));
    answer(*hub, "BIG", std::string(2500, 'b'), 702);
    answerInvocations(*hub);
    env.advance(3 * ChatViewController::unsentFlushInterval);
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"BIG"}})) << "sent more than once";
    EXPECT_TRUE(store->getAllUnSendNewChats().empty());
}

const TurnEnd turnEnds[] = {{"TheChatClosed", false}, {"TheProcessEnded", true}};

INSTANTIATE_TEST_SUITE_P(TurnEnds, ChatHubWithdrawalTest, ::testing::ValuesIn(turnEnds),
                         [](const ::testing::TestParamInfo<TurnEnd>& info) { return std::string(info.param.name); });

// The disk refuses the commit that withdraws the limit and frees the text refused on it. The withdrawal stands in
// the customer's session all the same: the freed text goes once, from memory, and once there is room the store
// holds it, neither failed nor queued, and the limit no more.
class ChatHubWithdrawalOnAFullDiskTest : public ChatHubCloseTest {
  protected:
    testing::WriteFaults faults{env.documents().path().string()};
};

TEST_F(ChatHubWithdrawalOnAFullDiskTest, WhatAWithdrawalTheDiskRefusedFreesGoesOnceAndIsStoredOnceThereIsRoom) {
    open();
    auto hub = connectAndOpen();
    ASSERT_NO_FATAL_FAILURE(refuseBigOnTheCutAtKept(*hub));

    faults.failEveryWrite(testing::WriteFaults::Kind::full);
    hub->receive("NewChatReceiver", serverRow("KEPT", kept, 701));
    env.runUntilIdle();
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"BIG"}})) << "the freed text did not go";
    EXPECT_FALSE(failed("BIG"));
    faults.heal();
    answer(*hub, "BIG", std::string(2500, 'b'), 702);
    answerInvocations(*hub);
    env.advance(3 * ChatViewController::unsentFlushInterval);
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"BIG"}})) << "sent more than once";
    EXPECT_TRUE(heldTextStored("BIG")) << "not stored, or stored failed";
    EXPECT_TRUE(store->getAllUnSendNewChats().empty());
    EXPECT_FALSE(store->recordedHubLimit(screen->serverUrl));
}

// The customer sends a failed text again while the disk is full, so that the store refuses the requeue outright,
// and the chat closes before the server answers: the customer's session holds the text on its way, and the next
// screen shows it so and sends it once; once there is room the store holds it, neither failed nor queued.
TEST_F(ChatHubWithdrawalOnAFullDiskTest, ATextSentAgainThatTheStoreRefusedIsHeldOnItsWay) {
    open();
    auto hub = connectAndOpen();
    write("Hello", "T");
    hub->receive("NewChatReceiver", R"({"tempChatId":"T","errorCode":"101","errorCodeDescription":"Refused"})");
    env.runUntilIdle();
    ASSERT_TRUE(failed("T"));
    hub->clearCalls();

    faults.failEveryWrite(testing::WriteFaults::Kind::full);
    Button resend;
    resend.setTag(static_cast<int>(*screen->conversationArrayList.indexOfTempChatId("T")));
    screen->btnReuploadTapped(resend);
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"T"}}));
    screen->close();
    screen.reset();
    env.advance(60);
    open();
    EXPECT_FALSE(failed("T")) << "not held on its way";
    hub = connect();
    hub->open("CID-NEXT");
    ASSERT_TRUE(hub->completeInvocation()) << "no join";
    env.runUntilIdle();
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"T"}})) << "not sent again";
    faults.heal();
    answer(*hub, "T", "Hello", 702);
    answerInvocations(*hub);
    env.advance(3 * ChatViewController::unsentFlushInterval);
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"T"}})) << "sent more than once";
    EXPECT_TRUE(heldTextStored("T")) << "not stored, or stored failed";
    EXPECT_TRUE(store->getAllUnSendNewChats().empty());
}

// The server's answer and echo of the text a close for a message too big was at come while the disk is full.
// Once there is room the store holds them as it holds any answer the disk refused, without waiting for a
// catch-up: the text delivered under its server id, without its refusal, and no limit.
TEST_F(ChatHubWithdrawalOnAFullDiskTest, TheAnswerAndEchoOfATextATooBigCloseFailedAreStoredOnceThereIsRoom) {
    open();
    auto hub = connectAndOpen();
    ASSERT_NO_FATAL_FAILURE(cutForItsSize(*hub, "KEPT", kept));
    ASSERT_NO_FATAL_FAILURE(comeBack(*hub));

    faults.failEveryWrite(testing::WriteFaults::Kind::full);
    answer(*hub, "KEPT", kept, 701);
    hub->receive("ReceiveMessage", serverRow("KEPT", kept, 701));
    env.runUntilIdle();
    EXPECT_FALSE(failed("KEPT"));
    EXPECT_FALSE(screen->textFailure("KEPT"));
    faults.heal();
    EXPECT_TRUE(heldTextStored("KEPT")) << "not stored, or stored failed";
    const auto stored = storedRow("KEPT");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->id, 701);
    EXPECT_FALSE(store->recordedTextFailures().contains("KEPT"));
    EXPECT_FALSE(store->recordedHubLimit(screen->serverUrl));
}

// A text refused on the limit a close for a message too big taught is freed by what the server shows it took,
// while the screen shows another conversation, whose list does not hold the text's row: it is freed all the
// same, sent once and kept queued until its answer, never left failed with its refusal forgotten.
TEST_F(ChatHubCloseTest, AFreedTextTheScreensListDoesNotHoldIsSentOnce) {
    open();
    auto hub = connectAndOpen();
    ASSERT_NO_FATAL_FAILURE(refuseBigOnTheCutAtKept(*hub));
    screen->close();
    screen.reset();
    env.advance(60);
    CustomUserDefaultChat::sheard().saveConversationUuID("OTHER");
    open();
    hub = connectAndOpen("CID-OTHER");
    answerInvocations(*hub);
    ASSERT_FALSE(screen->conversationArrayList.indexOfTempChatId("BIG"));

    hub->receive("SyncMessagesListener", R"({"listConversationVM":[)" + serverRow("KEPT", kept, 701) + "]}");
    env.runUntilIdle();
    EXPECT_FALSE(store->recordedHubLimit(screen->serverUrl));
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"BIG"}})) << "the freed text did not go";
    const auto big = storedRow("BIG");
    ASSERT_TRUE(big);
    EXPECT_NE(big->isFailed, true);
    EXPECT_FALSE(store->recordedTextFailures().contains("BIG"));
    ASSERT_EQ(store->getAllUnSendNewChats().size(), 1U);
    EXPECT_EQ(store->getAllUnSendNewChats().front().conversationUId, "CONV");
    answer(*hub, "BIG", std::string(2500, 'b'), 702);
    answerInvocations(*hub);
    env.advance(3 * ChatViewController::unsentFlushInterval);
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"BIG"}})) << "sent more than once";
    EXPECT_TRUE(store->getAllUnSendNewChats().empty());
}

// The server shows it took the text a close for a message too big was at while the join of the next connection
// is under way, and the join completes in the same turn: the join's flush sends the freed text, and the
// withdrawal's own send does not send it again beside it.
TEST_F(ChatHubCloseTest, AFreedTextAlreadyOnItsWayIsNotSentAgain) {
    open();
    auto hub = connectAndOpen();
    ASSERT_NO_FATAL_FAILURE(refuseBigOnTheCutAtKept(*hub));
    hub->willReconnect();
    env.runUntilIdle();
    hub->clearCalls();
    hub->reconnect("CID-NEXT");
    env.advance(2); // the rejoin
    hub->receive("NewChatReceiver", serverRow("KEPT", kept, 701));
    ASSERT_TRUE(hub->completeInvocation()) << "no join";
    ASSERT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"BIG"}})) << "the join did not send it";
    env.runUntilIdle();
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"BIG"}})) << "sent twice";
}

// A text failed with why (refused for its size) is then failed by the server's answer that names no reason: the
// earlier reason goes, in memory as in the store, and the row offers its resend.
TEST_F(ChatHubCloseTest, AFailureWithoutAReasonLeavesNoEarlierReasonStanding) {
    open();
    auto hub = connectAndOpen();
    ASSERT_NO_FATAL_FAILURE(cutForItsSize(*hub, "KEPT", kept));
    hub->receive("NewChatReceiver", R"({"tempChatId":"KEPT","errorCode":"101","errorCodeDescription":"Refused"})");
    env.runUntilIdle();
    EXPECT_TRUE(failed("KEPT"));
    EXPECT_FALSE(store->recordedTextFailures().contains("KEPT"));
    EXPECT_FALSE(screen->textFailure("KEPT"));
    EXPECT_FALSE(screen->textRefusal("KEPT"));
}

// The server's row of the text a close for a message too big was at comes in a flush's reply, whose commit the
// store refuses though each of its writes went in, and the chat is closed in that same turn. The withdrawal the
// reply brought stands in the customer's session: the text refused on that close alone is held on its way, and
// the next screen sends it once; the store holds it once it can, neither failed nor queued, with no limit.
TEST_F(ChatHubCloseTest, AWithdrawalWhoseListenersCommitIsRefusedStillFreesItsTextOnce) {
    open();
    auto hub = connectAndOpen();
    ASSERT_NO_FATAL_FAILURE(refuseBigOnTheCutAtKept(*hub));
    {
        testing::CommitsRefused refused(store->databasePath);
        hub->receive("BulkNewChatListener", R"({"conversationVMList":[)" + serverRow("KEPT", kept, 701) + "]}");
        screen->close();
        screen.reset();
    }
    env.advance(60);
    open();
    hub = connect();
    hub->open("CID-NEXT");
    ASSERT_TRUE(hub->completeInvocation()) << "no join";
    env.runUntilIdle();
    EXPECT_FALSE(failed("BIG"));
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"BIG"}})) << "the freed text did not go";
    answer(*hub, "BIG", std::string(2500, 'b'), 702);
    answerInvocations(*hub);
    env.advance(3 * ChatViewController::unsentFlushInterval);
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"BIG"}})) << "sent more than once";
    EXPECT_TRUE(heldTextStored("BIG")) << "not stored, or stored failed";
    EXPECT_TRUE(store->getAllUnSendNewChats().empty());
    EXPECT_FALSE(store->recordedTextFailures().contains("BIG"));
}

// Closes for a message too big at A (5,000 characters) and then at C (2,000), each alone, and texts refused
// before they went on what C's close taught, X2 typed before X1 (3,000 characters each); a later process then
// sees the server's echo of C. What the server took covers C's close and what was refused on it, not A's
// close at a larger text: X2 and X1 go again, once each, in the order typed, and A stays failed, a limit under
// it standing, so that a text as long as A is still refused before it goes.
TEST_F(ChatHubCloseTest, AWithdrawalFreesWhatTheServersTakingCoversInTheOrderTyped) {
    open();
    auto hub = connectAndOpen();
    const std::string c(2000, 'c');
    ASSERT_NO_FATAL_FAILURE(cutForItsSize(*hub, "A", std::string(5000, 'a')));
    ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    ASSERT_NO_FATAL_FAILURE(cutForItsSize(*hub, "C", c));
    ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    write(std::string(3000, 'x'), "X2");
    write(std::string(3000, 'y'), "X1");
    ASSERT_TRUE(screen->textRefusal("X2"));
    ASSERT_TRUE(screen->textRefusal("X1"));
    ASSERT_TRUE(messageCalls(*hub).empty());

    asALaterProcess();
    hub = connectAndOpen("CID-LATER");
    hub->receive("ReceiveMessage", serverRow("C", c, 701));
    env.runUntilIdle();
    EXPECT_FALSE(failed("C"));
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"X2"}, {"X1"}}))
        << "not what the evidence covers, once each, in the order typed";
    EXPECT_FALSE(failed("X2"));
    EXPECT_FALSE(failed("X1"));
    EXPECT_TRUE(screen->textRefusal("A"));
    hub->clearCalls();
    write(std::string(5000, 'z'), "Z");
    EXPECT_TRUE(messageCalls(*hub).empty()) << "a text as long as A went";
    EXPECT_TRUE(screen->textRefusal("Z"));
}

// A call dropped unanswered from those the screen keeps (a server that never answers typing notices, on a
// connection that stays up) says nothing of what the server took: the limit a close for a message too big
// taught stands, and the text refused on it is not sent again.
TEST_F(ChatHubCloseTest, ACallDroppedUnansweredWithdrawsNoLimit) {
    open();
    auto hub = connectAndOpen();
    ASSERT_NO_FATAL_FAILURE(cutForItsSize(*hub, "KEPT", std::string(2000, 'k')));
    screen->close();
    screen.reset();
    env.advance(60);
    // A long name makes each typing notice longer than the text.
    CustomUserDefaultChat::sheard().saveCustomerName(std::string(4000, 'n'));
    open();
    hub = connectAndOpen("CID-AGAIN");
    answerInvocations(*hub);
    for (std::size_t notice = 0; notice <= ChatViewController::keptUnansweredCalls; ++notice)
        screen->textViewDidChange(*screen->msgTextField.lock());
    env.runUntilIdle();
    EXPECT_TRUE(store->recordedHubLimit(screen->serverUrl));
    EXPECT_TRUE(screen->textRefusal("KEPT"));
    EXPECT_TRUE(messageCalls(*hub).empty());
}

// A close for a message too big at a text no larger than one the server took says nothing of its size: it
// teaches no limit and refuses nothing, and the text goes again with the next connection.
TEST_F(ChatHubCloseTest, ATooBigCloseAtATextAsLargeAsOneCarriedTeachesNoLimit) {
    open();
    auto hub = connectAndOpen();
    write(std::string(2000, 'c'), "CARRIED");
    ASSERT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"CARRIED"}}));
    const auto carriedCall = hub->calls().back();
    // Answered without the fields its follow-up needs: no larger call goes with it.
    hub->receive("NewChatReceiver",
                 R"({"tempChatId":"CARRIED","conversationUid":"CONV","customerId":12,"content":"c","id":701})");
    env.runUntilIdle();
    hub->clearCalls();
    write(std::string(2000, 't'), "TEXTTOO");
    ASSERT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"TEXTTOO"}}));
    ASSERT_EQ(hub->calls().back().arguments.size(), carriedCall.arguments.size()) << "not as large";
    answerInvocations(*hub);
    hub->willReconnect(messageTooBig);
    env.runUntilIdle();
    EXPECT_FALSE(failed("TEXTTOO"));
    EXPECT_FALSE(store->recordedHubLimit(screen->serverUrl));
    ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"TEXTTOO"}}));
}

// A WebSocket close for a message too big at a call of several messages is halved as any end is, and the
// loss, the customer's own doing, lengthens no wait: eight queued texts of 700 bytes against a server that
// closes so at any call over 4 KiB are all delivered after at most three connections cut.
TEST_F(ChatHubCloseTest, ATooBigCloseAtACallOfSeveralHalvesItAndLengthensNoWait) {
    open();
    std::vector<std::string> ids;
    for (int i = 0; i < 8; ++i) {
        ids.push_back(std::string(1, 'Q').append(std::to_string(i)));
        write(std::string(700, static_cast<char>('a' + i)), ids.back());
    }
    auto hub = connect();
    hub->open("CID");
    ASSERT_TRUE(hub->completeInvocation());
    env.runUntilIdle();
    int cut = 0;
    std::set<std::string> delivered;
    for (int connection = 0; connection < 12 && delivered.size() < ids.size(); ++connection) {
        answerInvocations(*hub);
        const bool tooBig = std::ranges::any_of(hub->calls(), [](const RecordingHubConnection::Call& call) {
            return (call.method == "NewChat" || call.method == "BulkNewChat") &&
                   HubProtocol::invocationSize(call.method, boost::json::parse(call.arguments).as_array()) > 4096;
        });
        if (!tooBig) {
            for (const auto& call : messageCalls(*hub))
                for (const auto& id : call)
                    if (delivered.insert(id).second) answer(*hub, id, "x", 900 + static_cast<int>(delivered.size()));
            hub->clearCalls();
            continue;
        }
        ++cut;
        hub->willReconnect(messageTooBig);
        env.runUntilIdle();
        ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    }
    EXPECT_EQ(delivered.size(), ids.size());
    EXPECT_LE(cut, 3);
    EXPECT_EQ(hub->ownLossCount(), cut) << "a cut the texts caused lengthened the wait";
    for (const auto& id : ids)
        EXPECT_FALSE(failed(id)) << id;
    EXPECT_FALSE(store->recordedHubLimit(screen->serverUrl)) << "a limit learned from a call of several";
}

// Two long texts A and B and a short C, sent alone in calls of one size, meet a close without words: unclear
// which it was at, the queue goes one message at a time, A alone first.
void ChatHubCloseTest::goOneAtATime(std::shared_ptr<RecordingHubConnection>& hub) {
    open();
    hub = connectAndOpen();
    write(std::string(33000, 'a'), "A");
    write(std::string(33000, 'b'), "B");
    write("Short", "C");
    answerInvocations(*hub);
    hub->close(closeWithoutWhy);
    env.runUntilIdle();
    ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    ASSERT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"A"}}));
}

// While the queue goes one message at a time, a text refused before it goes (over the limit learned since)
// gives its turn to the next at once.
TEST_F(ChatHubCloseTest, OneAtATimeATextRefusedBeforeItGoesHoldsBackNothing) {
    std::shared_ptr<RecordingHubConnection> hub;
    ASSERT_NO_FATAL_FAILURE(goOneAtATime(hub));
    answerInvocations(*hub);
    hub->close(closeNamingTheLimit);
    env.runUntilIdle();
    ASSERT_TRUE(screen->textRefusal("A"));
    ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    // B is over the limit learned: refused before it goes, and C goes in its place at once.
    EXPECT_TRUE(screen->textRefusal("B"));
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"C"}}));
}

// While the queue goes one message at a time, the text on its way alone is left to its answer through the next
// flush, and nothing goes beside it; the flush after that sends it again, alone.
TEST_F(ChatHubCloseTest, OneAtATimeAFlushSendsNothingBesideTheTextOnItsWay) {
    std::shared_ptr<RecordingHubConnection> hub;
    ASSERT_NO_FATAL_FAILURE(goOneAtATime(hub));
    hub->clearCalls();
    env.advance(ChatViewController::unsentFlushInterval);
    EXPECT_TRUE(messageCalls(*hub).empty()) << "sent again, or another beside it, before its answer could come";
    env.advance(ChatViewController::unsentFlushInterval);
    EXPECT_EQ(messageCalls(*hub), (std::vector<std::vector<std::string>>{{"A"}}));
}

// A close that the widget's own text caused, on a connection the server had joined, grows no wait before the next
// connection: each comes after the first step of the back-off. A close at nothing of the customer's still waits
// twice as long each time, so that a server closing at every join is not hammered.
TEST_F(ChatHubCloseTest, ACloseTheWidgetsOwnTextCausedGrowsNoWait) {
    open();
    auto hub = connectAndOpen();
    // The seconds after a close until the screen starts its next connection.
    const auto waitAfter = [&](const Error& end) {
        const int startsBefore = hub->startCount();
        hub->close(end);
        env.runUntilIdle();
        int waited = 0;
        while (hub->startCount() == startsBefore && waited < 120) {
            env.advance(1);
            ++waited;
        }
        return waited;
    };
    const auto reopen = [&](const std::string& id) {
        hub->clearCalls();
        hub->open(id);
        ASSERT_TRUE(hub->completeInvocation()) << "no join";
        env.runUntilIdle();
        answerInvocations(*hub);
    };
    write(std::string(20 * 1000, 'A'), "A");
    write(std::string(10 * 1000, 'B'), "B");
    answerInvocations(*hub);
    // Two texts closed at by the server without why until both are refused: each close followed at the first
    // step.
    std::vector<int> waits;
    for (int close = 0; close < 6 && !(screen->textRefusal("A") && screen->textRefusal("B")); ++close) {
        waits.push_back(waitAfter(closeWithoutWhy));
        ASSERT_NO_FATAL_FAILURE(reopen("CID-" + std::to_string(close)));
    }
    EXPECT_TRUE(screen->textRefusal("A"));
    EXPECT_TRUE(screen->textRefusal("B"));
    EXPECT_EQ(waits, std::vector<int>(waits.size(), 5));
    // Nothing of the customer's is unanswered now: the server's closes grow the wait.
    waits.clear();
    for (int close = 0; close < 3; ++close) {
        waits.push_back(waitAfter(closeWithoutWhy));
        ASSERT_NO_FATAL_FAILURE(reopen("CID-IDLE-" + std::to_string(close)));
    }
    EXPECT_EQ(waits, (std::vector<int>{5, 10, 20}));
}

// A call of several messages that a connection ended at is not failed, whatever ended it: the next flush
// keeps each call within half its size, so that the one the connection will not carry goes alone. Texts alone
// in calls of one size are no clearer: the queue then goes one message at a time, each after the answer to
// the one before, until each of them is answered or failed, and the one the connection will not carry is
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

TEST_P(ChatHubCutCallTest, ACallOfSeveralMessagesCutIsSentApartThenOneAtATime) {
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
    answerInvocations(*hub);
    hub->close(c.end);
    env.runUntilIdle();
    // The first alone now, and nothing behind it: judged as any text alone.
    for (int end = 0; end < 3 && !failed("T1"); ++end) {
        ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
        EXPECT_EQ(messageCalls(*hub), std::vector<std::vector<std::string>>{{"T1"}}) << "not one at a time";
        answerInvocations(*hub);
        hub->close(c.end);
        env.runUntilIdle();
    }
    EXPECT_TRUE(failed("T1"));
    EXPECT_TRUE(screen->textFailure("T1"));
    ASSERT_NO_FATAL_FAILURE(comeBack(*hub));
    // Each of the others after the answer to the one before.
    for (std::size_t i = 1; i < c.ids.size(); ++i) {
        const auto& id = c.ids[i];
        EXPECT_EQ(messageCalls(*hub), std::vector<std::vector<std::string>>{{id}});
        hub->clearCalls();
        hub->receive("NewChatReceiver", R"({"tempChatId":")" + id +
                                            R"(","conversationUid":"CONV","customerId":12,"groupId":4,)"
                                            R"("isFromWidget":true,"content":"Text )" +
                                            id + R"(","id":)" + std::to_string(500 + i) + "}");
        env.runUntilIdle();
        EXPECT_FALSE(failed(id)) << id;
    }
    EXPECT_TRUE(messageCalls(*hub).empty());
    EXPECT_TRUE(store->getAllUnSendNewChats().empty());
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
