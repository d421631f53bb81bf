#include "ChatScreenFixture.h"

#include "chat/ChatTimeTexts.h"
#include "platform/hub/HubConnectionDelegate.h"
#include "platform/runloop/ManualClock.h"

#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <boost/json/parse.hpp>

namespace zorvane {
namespace {

using testing::ChatScreenTest;

// Counts the business-hours checks that history replies start.
class HistoryApiClient : public testing::StubApiClient {
  public:
    void getIsValidateBusinessHourApi(const std::string&, std::int64_t, Success<WebResponseBusinessHours>,
                                      Failure) override {
        ++businessHoursChecks;
    }
    int businessHoursChecks = 0;
};

// The server's time text `offset` seconds after the test's clock starts.
std::string stamp(double offset) { return getCurretDateTime(Date(ManualClock::defaultStart.timeIntervalSinceReferenceDate() + offset)); }

// History rows were written before the test starts, message n at -100 + n seconds.
ConversationsByUUID agentRow(std::int64_t id, const std::string& content, const std::string& conversation = "CONV") {
    return {.id = id, .customerId = 12, .content = content, .timestamp = stamp(static_cast<double>(id) - 100),
            .type = "text", .conversationUid = conversation, .isFromWidget = false};
}

ConversationsByUUID ownRow(std::int64_t id, const std::string& tempChatId, const std::string& content) {
    return {.id = id, .customerId = 12, .tempChatId = tempChatId, .content = content,
            .timestamp = stamp(static_cast<double>(id) - 100), .type = "text", .conversationUid = "CONV",
            .isFromWidget = true, .isSeen = true};
}

WebResponseConversationByUUID page(std::vector<ConversationsByUUID> rows, std::int64_t totalPages) {
    return {.isSuccess = true, .totalPages = totalPages, .result = std::move(rows)};
}

class ChatHistoryTest : public ChatScreenTest {
  protected:
    ChatHistoryTest() { api = history; }

    const testing::StubApiClient::HistoryRequest& lastRequest() const { return history->historyRequests.back(); }
    void answer(const WebResponseConversationByUUID& reply) { lastRequest().onSuccess(reply); }
    std::size_t requestCount() const { return history->historyRequests.size(); }

    // The oldest row comes into view, as scrolling up to it does.
    void showOldestRow() {
        auto table = screen->chatTableView.lock();
        screen->willDisplay(*table, *std::make_shared<TableViewCell>(),
                            IndexPath(static_cast<int>(screen->conversationArrayList.size()) - 1, 0));
    }

    bool spinnerShown() const {
        const bool shown = !screen->viewActivityIndicator.lock()->isHidden();
        EXPECT_EQ(shown, !screen->activityIndicator.lock()->isHidden());
        EXPECT_EQ(shown, screen->activityIndicator.lock()->isAnimating());
        EXPECT_EQ(screen->heightActivityIndicator.lock()->constant(), shown ? 40 : 0);
        return shown;
    }

    std::vector<std::string> storedContents(const std::string& conversation = "CONV") const {
        std::vector<std::string> contents;
        for (const auto& row : store->getAllConversation(conversation)) contents.push_back(row.content.value_or(""));
        return contents;
    }

    std::shared_ptr<HistoryApiClient> history = std::make_shared<HistoryApiClient>();
};

TEST_F(ChatHistoryTest, TheTokenAsksForPageOneAndItsReplyIsTakenStoredShownAndAcknowledged) {
    auto& chat = open();
    auto hub = connectAndOpen();
    ASSERT_EQ(requestCount(), 1u);
    EXPECT_EQ(lastRequest().pageNumber, 1);
    EXPECT_EQ(lastRequest().pageSize, 15);
    EXPECT_EQ(lastRequest().conversationUId, "CONV");
    EXPECT_EQ(lastRequest().customerId, 12);
    EXPECT_EQ(lastRequest().email, "ayla@example.com");

    auto seen = agentRow(1, "a", "SRV");
    seen.isSeen = true;
    auto mine = ownRow(2, "T2", "b");
    mine.conversationUid = "SRV";
    auto first = agentRow(3, "c", "SRV");
    first.customerId = 42;
    answer(page({first, mine, seen}, 1));

    EXPECT_EQ(chat.conversationUuID, "SRV");
    EXPECT_EQ(chat.cusId, 42);
    EXPECT_EQ(CustomUserDefaultChat::sheard().getConversationUuID(), "SRV");
    EXPECT_EQ(CustomUserDefaultChat::sheard().getCustomerID(), 42);
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(storedContents("SRV").size(), 3u);
    // One receipt, for the one unseen agent message, under the adopted identifiers.
    EXPECT_EQ(hub->callTexts(),
              (std::vector<std::string>{
                  R"(invoke ReadReceipt [{"conversationUId":"SRV","id":42,"conversationDetailId":3,)"
                  R"("isSeen":true,"callerAppType":5}])"}));
    EXPECT_EQ(chat.conversationArrayList[0].isSeen, true);
    EXPECT_EQ(chat.totalpages, 1);
    EXPECT_FALSE(chat.isLoading);
    EXPECT_FALSE(spinnerShown());
    EXPECT_EQ(history->businessHoursChecks, 1);
}

TEST_F(ChatHistoryTest, ScrollingAsksForEachFurtherPageOnceAndNeverPastTheLast) {
    auto stored = agentRow(5, "e");
    stored.isSeen = true;
    store->saveChatIntoData(true, 1, stored);
    auto& chat = open();
    connectAndOpen();
    showOldestRow();
    EXPECT_EQ(requestCount(), 1u) << "before the first reply the page count is unknown";

    // The few rows fit on the screen: the reload shows the oldest row, which asks for the next page at once;
    // the first page still opens at the newest row.
    auto table = chat.chatTableView.lock();
    table->resetCounters();
    answer(page({agentRow(6, "f"), agentRow(5, "e")}, 3));
    env.runUntilIdle();
    EXPECT_EQ(table->counters().scrolls, 1);
    ASSERT_EQ(requestCount(), 2u);
    EXPECT_EQ(lastRequest().pageNumber, 2);
    EXPECT_TRUE(chat.isLoading);
    EXPECT_TRUE(spinnerShown());
    showOldestRow(); // a request is under way
    EXPECT_EQ(requestCount(), 2u);

    answer(page({agentRow(4, "d"), agentRow(3, "c")}, 3));
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"f", "e", "d", "c"}));
    ASSERT_EQ(requestCount(), 3u);
    EXPECT_EQ(lastRequest().pageNumber, 3);
    answer(page({agentRow(2, "b"), agentRow(1, "a")}, 3));
    EXPECT_FALSE(spinnerShown());
    EXPECT_FALSE(chat.isLoading);
    showOldestRow();
    EXPECT_EQ(requestCount(), 3u) << "page 3 of 3 was the last";
    EXPECT_EQ(chat.pageNumber, 3);
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"f", "e", "d", "c", "b", "a"}));
    EXPECT_EQ(storedContents().size(), 6u);
    // Only the reply to the first page asks about business hours.
    EXPECT_EQ(history->businessHoursChecks, 1);
}

TEST_F(ChatHistoryTest, AFailedOrUnsuccessfulPageHidesTheSpinnerAndScrollingAsksForItAgain) {
    struct Case {
        const char* what;
        std::function<void(const testing::StubApiClient::HistoryRequest&)> fail;
        int businessHoursChecks;
    };
    const Case cases[] = {
        {"failure", [](const auto& request) { request.onFailure(std::string("Optional(500)")); }, 0},
        {"isSuccess false", [](const auto& request) { request.onSuccess({.isSuccess = false}); }, 1},
        {"no isSuccess", [](const auto& request) { request.onSuccess({.totalPages = 9}); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        history->historyRequests.clear();
        history->businessHoursChecks = 0;
        if (screen) screen->close();
        open();
        connectAndOpen();
        answer(page({agentRow(2, "b"), agentRow(1, "a")}, 2));
        history->businessHoursChecks = 0;
        showOldestRow();
        ASSERT_EQ(lastRequest().pageNumber, 2);

        c.fail(lastRequest());
        EXPECT_FALSE(screen->isLoading);
        EXPECT_FALSE(spinnerShown());
        EXPECT_EQ(screen->pageNumber, 1);
        EXPECT_EQ(screen->totalpages, 2);
        EXPECT_EQ(history->businessHoursChecks, c.businessHoursChecks);
        showOldestRow();
        ASSERT_EQ(requestCount(), 3u);
        EXPECT_EQ(lastRequest().pageNumber, 2);
        EXPECT_TRUE(spinnerShown());
    }
    EXPECT_TRUE(logMentions("History page request failed: Optional(500)"));
}

TEST_F(ChatHistoryTest, AnEmptyPageEndsTheRequestAndLeavesTheIdentifiers) {
    auto& chat = open();
    connectAndOpen();
    answer(page({agentRow(2, "b")}, 2));
    showOldestRow();
    answer(page({}, 1));
    EXPECT_FALSE(chat.isLoading);
    EXPECT_FALSE(spinnerShown());
    EXPECT_EQ(chat.conversationUuID, "CONV");
    EXPECT_EQ(chat.cusId, 12);
    showOldestRow();
    EXPECT_EQ(requestCount(), 2u) << "the server now counts one page";
}

// A hub message beyond the reply limit (a sync reply of absurd size) is refused with a line, and the
// screen reads the newest page instead, so that what the reply held still shows; the business-hours
// check of the first page does not run again.
TEST_F(ChatHistoryTest, ARefusedOversizedReplyFallsBackToReadingPageOne) {
    open();
    auto hub = connectAndOpen();
    EXPECT_EQ(hub->configuration().maximumMessageSize, ChatViewController::defaultMaximumReplyBytes);
    answer(page({agentRow(2, "b")}, 1));
    ASSERT_EQ(requestCount(), 1u);

    hub->delegate().lock()->connectionDidSkipMessage(
        Error{ErrorKind::dataCorrupted, "1 hub message larger than the limit of 33554432 bytes skipped."});
    EXPECT_TRUE(logMentions("Refused a hub message: 1 hub message larger than the limit"));
    ASSERT_EQ(requestCount(), 2u);
    EXPECT_EQ(lastRequest().pageNumber, 1);
    answer(page({agentRow(3, "c"), agentRow(2, "b")}, 1));
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(history->businessHoursChecks, 1);
}

// A first row without a customer id names no customer: the screen keeps its own, and what the customer
// sends next still goes out under it, never as customer 0.
TEST_F(ChatHistoryTest, AFirstRowWithoutACustomerIdLeavesTheCustomerAndLaterSendsKeepIt) {
    auto& chat = open();
    auto hub = connectAndOpen();
    auto first = agentRow(3, "c");
    first.customerId.reset();
    answer(page({first, agentRow(2, "b")}, 1));
    EXPECT_EQ(chat.cusId, 12);
    EXPECT_EQ(CustomUserDefaultChat::sheard().getCustomerID(), 12);

    auto input = chat.msgTextField.lock();
    ASSERT_TRUE(input);
    input->userTypes("Still me");
    chat.sendButton.lock()->simulateTap();
    env.runUntilIdle();
    std::vector<std::int64_t> senders;
    for (const auto& call : hub->calls()) {
        if (call.method != "NewChat") continue;
        senders.push_back(boost::json::parse(call.arguments).as_array()[0].as_object().at("customerId").as_int64());
    }
    EXPECT_EQ(senders, std::vector<std::int64_t>{12});
}

TEST_F(ChatHistoryTest, HistoryRowsMergeWithTheRowsShownByProvisionalIdThenServerIdWithoutDuplicates) {
    auto& chat = open();
    auto hub = connectAndOpen();
    chat.sendNewChat("text", "pending", {}, "T1", "CONV", "CHANNEL", "FCM", true);
    hub->receive("ReceiveMessage", R"({"id":20,"content":"reply","type":"text","conversationUid":"CONV",)"
                                   R"("timestamp":")" + stamp(1) + R"("})");
    ASSERT_EQ(rowContents(), (std::vector<std::string>{"reply", "pending"}));
    hub->clearCalls();

    auto copyOfReply = agentRow(20, "reply");
    answer(page({copyOfReply, ownRow(19, "T1", "pending"), agentRow(18, "older")}, 1));

    EXPECT_EQ(rowContents(), (std::vector<std::string>{"reply", "pending", "older"}));
    EXPECT_EQ(chat.conversationArrayList[1].id, 19) << "the provisional row took the server's copy";
    EXPECT_EQ(chat.conversationArrayList[0].isSeen, true) << "a row seen stays seen";
    const auto stored = storedContents();
    EXPECT_EQ(stored.size(), 3u);
    EXPECT_EQ(std::count(stored.begin(), stored.end(), "pending"), 1);
    // Only the new agent message is acknowledged.
    ASSERT_EQ(hub->calls().size(), 1u);
    EXPECT_NE(hub->calls()[0].arguments.find(R"("conversationDetailId":18)"), std::string::npos);
}

// A queued message the server took while no screen listened (the one that sent it closed first) comes back
// only in the history: its queued copy is done, and a row drawn delivered is never flushed again.
TEST_F(ChatHistoryTest, AQueuedMessageThePageHoldsLeavesTheQueueAndTheOthersStay) {
    auto& chat = open();
    auto hub = connectAndOpen();
    chat.sendNewChat("text", "taken meanwhile", {}, "T1", "CONV", "CHANNEL", "FCM", true);
    chat.sendNewChat("text", "still on its way", {}, "T2", "CONV", "CHANNEL", "FCM", true);
    ASSERT_EQ(store->getAllUnSendNewChats().size(), 2u);

    answer(page({ownRow(19, "T1", "taken meanwhile"), agentRow(18, "older")}, 1));

    const auto queued = store->getAllUnSendNewChats();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].tempChatId, "T2");
    EXPECT_EQ(chat.conversationArrayList[1].id, 19);
}

TEST_F(ChatHistoryTest, RowsThatBelongBetweenThoseShownAreShownInTheStoresTimeOrder) {
    auto timed = [](std::int64_t id, const std::string& content, const std::string& time) {
        auto row = agentRow(id, content);
        row.timestamp = time;
        row.isSeen = true;
        return row;
    };
    store->saveChatIntoData(true, 1, timed(9, "newest", "2024-03-05T10:00:00"));
    store->saveChatIntoData(true, 1, timed(1, "oldest", "2024-03-01T10:00:00"));
    auto& chat = open();
    connectAndOpen();
    answer(page({timed(9, "newest", "2024-03-05T10:00:00"), timed(5, "middle", "2024-03-03T10:00:00")}, 1));
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"newest", "middle", "oldest"}));
    EXPECT_FALSE(chat.isLoading);
}

// Whether the renewed token's first page comes, and what the screen then shows.
struct RenewalCase {
    const char* name;
    bool pageAnswers;
    std::vector<std::string> shown;
};

class ChatHistoryRenewalTest : public ChatHistoryTest, public ::testing::WithParamInterface<RenewalCase> {};

TEST_P(ChatHistoryRenewalTest, AReconnectionAsksForTheFirstPageUntilItCameThenNamesTheCustomerBeforeConnecting) {
    const auto& c = GetParam();
    auto& chat = open();
    connect();
    ASSERT_EQ(requestCount(), 1u);
    lastRequest().onFailure(std::string("nil"));
    // The first page never came: the next token reply asks for it again, beside the connection.
    chat.getAccessToken(true, chat.channelId, chat.serverUrl);
    const auto second = connect("TOKEN-2");
    ASSERT_EQ(requestCount(), 2u);
    EXPECT_EQ(lastRequest().pageNumber, 1);
    EXPECT_EQ(second->accessToken(), "TOKEN-2");
    answer(page({agentRow(1, "a")}, 1));

    // A renewed token speaks for the customer only once a request names the address: the first page is
    // asked for again, and the connection is made once it has answered, either way.
    chat.getAccessToken(true, chat.channelId, chat.serverUrl);
    EXPECT_EQ(connect("TOKEN-3"), second);
    ASSERT_EQ(requestCount(), 3u);
    EXPECT_EQ(lastRequest().pageNumber, 1);
    if (c.pageAnswers) answer(page({agentRow(2, "b"), agentRow(1, "a")}, 1));
    else lastRequest().onFailure(std::string("Optional(500)"));
    const auto third = hubs.last();
    ASSERT_NE(third, second);
    EXPECT_EQ(third->accessToken(), "TOKEN-3");
    EXPECT_EQ(rowContents(), c.shown);
    EXPECT_EQ(requestCount(), 3u);
}

INSTANTIATE_TEST_SUITE_P(PageOfTheRenewedToken, ChatHistoryRenewalTest,
                         ::testing::Values(RenewalCase{"Comes", true, {"b", "a"}},
                                           RenewalCase{"Fails", false, {"a"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatHistoryTest, AReplyAfterTheScreenClosedChangesNothing) {
    auto& chat = open();
    connectAndOpen();
    chat.close();
    answer(page({agentRow(1, "a")}, 1));
    EXPECT_TRUE(chat.conversationArrayList.empty());
    EXPECT_TRUE(storedContents().empty());
}

} // namespace
} // namespace zorvane
