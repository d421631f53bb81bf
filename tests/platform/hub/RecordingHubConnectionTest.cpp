/*
 * Exercises the recording connection that the builder's factory hands back, and is never opened
 * for real. It checks that builder settings reach it, that sends and invocations are refused until
 * it is opened and then recorded as text, and that invocations settle oldest first. It also checks
 * that delegate events follow the client's state order and that incoming payloads are decoded,
 * dropped and logged. Each test gets a fresh fixture, so the factory has made exactly one
 * connection, and a test environment whose loop and captured log the tests drive and read.
 */
#include "support/RecordingHubConnection.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/hub/HubConnectionBuilder.h"
#include "platform/hub/HubConnectionDelegate.h"
#include "platform/json/Json.h"
#include "support/TestEnvironment.h"
#include "records/ReadReceiptRequest.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane {
namespace {

using testing::RecordingHubConnection;

// Turns each delegate callback into one string so a test can compare the whole sequence at once; a
// missing connection id shows as "-" and a close without an error as a bare "close".
class EventLog final : public HubConnectionDelegate {
  public:
    void connectionDidOpen(HubConnectionInterface& connection) override {
        events.push_back("open " + connection.connectionId().value_or("-"));
    }
    void connectionDidFailToOpen(const Error& error) override { events.push_back("failToOpen " + error.message); }
    void connectionDidClose(const std::optional<Error>& error) override {
        events.push_back("close" + (error ? " " + error->message : std::string()));
    }
    void connectionWillReconnect(const Error& error) override { events.push_back("willReconnect " + error.message); }
    void connectionDidReconnect() override { events.push_back("reconnect"); }

    std::vector<std::string> events;
};

class RecordingHubConnectionTest : public ::testing::Test {
  protected:
    RecordingHubConnectionTest() {
        HubConnectionBuilder builder(*URL::make("http://127.0.0.1:5003/chatHub"));
        builder.withLogging(HubLogLevel::warning)
            .withAutoReconnect()
            .withHttpConnectionOptions([](HttpConnectionOptions& options) {
                options.accessTokenProvider = [] { return std::string("token-1"); };
            })
            .withDelegate(delegate);
        // build() returns whatever the factory function made, and last() hands back that same
        // object with its recording methods.
        built = builder.build(factory.function());
        hub = factory.last();
    }

    testing::TestEnvironment env;
    // Bound from env, so env must stay declared above it; members are initialized in declaration
    // order.
    CapturingSink& log = env.log();
    std::shared_ptr<EventLog> delegate = std::make_shared<EventLog>();
    RecordingHubConnection::Factory factory;
    std::shared_ptr<HubConnectionInterface> built;
    std::shared_ptr<RecordingHubConnection> hub;
};

TEST_F(RecordingHubConnectionTest, TheBuildersSettingsReachTheFactory) {
    ASSERT_EQ(factory.made().size(), 1u);
    // Equal pointers show that the builder returned the factory's object as it was made.
    EXPECT_EQ(built.get(), hub.get());
    EXPECT_EQ(hub->configuration().url, "http://127.0.0.1:5003/chatHub");
    EXPECT_EQ(hub->configuration().minimumLogLevel, HubLogLevel::warning);
    // withAutoReconnect() was given no delays, so the defaults are expected.
    EXPECT_EQ(hub->configuration().reconnectDelays, HubConnectionBuilder::defaultReconnectDelays());
    EXPECT_EQ(hub->accessToken(), "token-1");
    EXPECT_EQ(hub->delegate().lock(), delegate);
}

TEST_F(RecordingHubConnectionTest, RecordsWhatAnOpenConnectionSendsAndSettlesInvocationsInOrder) {
    const ReadReceiptRequest receipt{.conversationUId = "c-1", .id = 7, .isSeen = true};
    // A send is refused at once through its result, while a refused invoke is reported only
    // through its callback once the loop runs.
    EXPECT_FALSE(hub->send("ReadReceipt", receipt).ok());
    std::vector<std::string> outcomes;
    auto note = [&](Result<boost::json::value> result) {
        outcomes.push_back(result ? json::serialize(*result) : "error " + result.error().message);
    };
    hub->invoke("CustomerJoinedFromMobile", "channel-1", note);
    EXPECT_TRUE(outcomes.empty()); // refused, but from the loop
    env.runUntilIdle();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_NE(outcomes[0].find("not open"), std::string::npos);
    // Refused calls leave no record.
    EXPECT_TRUE(hub->calls().empty());

    hub->start();
    hub->open("conn-1");
    EXPECT_TRUE(hub->send("ReadReceipt", receipt).ok());
    hub->invoke("CustomerJoinedFromMobile", "channel-1", std::int64_t{42}, "device", 5, note);
    hub->invoke("Second", note);
    hub->invoke("Third", note);
    // Each record is "send" or "invoke", the target, then the arguments as one JSON array in call
    // order.
    EXPECT_EQ(hub->callTexts(),
              (std::vector<std::string>{R"(send ReadReceipt [{"conversationUId":"c-1","id":7,"isSeen":true}])",
                                        R"(invoke CustomerJoinedFromMobile ["channel-1",42,"device",5])",
                                        "invoke Second []", "invoke Third []"}));
    EXPECT_EQ(hub->pendingInvocationCount(), 3u);
    // Settling takes the oldest pending invocation first; a failure reaches the callback prefixed
    // with "The server reported:".
    EXPECT_TRUE(hub->completeInvocation(R"({"joined":true})"));
    EXPECT_TRUE(hub->failInvocation("Customer is blocked."));
    hub->close(Error{ErrorKind::network, "Gone."}); // the third fails with the connection
    // Closing failed the last pending invocation, so there is nothing left to complete.
    EXPECT_FALSE(hub->completeInvocation());
    // The first outcome's exact wording is only required to contain "not open".
    EXPECT_EQ(outcomes, (std::vector<std::string>{outcomes[0], R"({"joined":true})",
                                                  "error The server reported: Customer is blocked.", "error Gone."}));
}

TEST_F(RecordingHubConnectionTest, EventsReachTheDelegateInTheRealClientsOrderOnly) {
    hub->start();
    // Called without an error, failToOpen and willReconnect use the default messages expected
    // below.
    hub->failToOpen();
    hub->start();
    hub->start(); // ignored while connecting, but counted
    hub->open("conn-1");
    hub->willReconnect();
    EXPECT_FALSE(hub->connectionId().has_value());
    hub->reconnect("conn-2");
    EXPECT_EQ(hub->connectionId(), "conn-2");
    hub->stop();
    EXPECT_EQ(hub->startCount(), 3);
    EXPECT_EQ(hub->stopCount(), 1);
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"failToOpen The server could not be reached.", "open conn-1",
                                        "willReconnect The connection was lost.", "reconnect", "close"}));

    // Once stopped, open and reconnect are reported as test failures and never reach the delegate,
    // so the count stays at 5.
    EXPECT_NONFATAL_FAILURE(hub->open("conn-3"), "cannot happen while disconnected");
    EXPECT_NONFATAL_FAILURE(hub->reconnect("conn-3"), "cannot happen while disconnected");
    EXPECT_EQ(delegate->events.size(), 5u);
    EXPECT_EQ(hub->state(), HubConnectionState::disconnected);
}

TEST_F(RecordingHubConnectionTest, PayloadsAreDecodedAndDroppedLikeTheRealClients) {
    std::vector<std::string> seen;
    auto handle = hub->on<ReadReceiptRequest>("ReadReceiptListener", [&](const ReadReceiptRequest& receipt) {
        seen.push_back(receipt.conversationUId.value_or("?"));
    });
    hub->on<std::string>("ForceLogoutListener", [&](std::string text) { seen.push_back(text); });

    // The target is matched without regard to case.
    EXPECT_EQ(hub->receive("readreceiptlistener", R"({"conversationUId":"c-9"})"), HubDelivery::delivered);
    // A string id does not decode into the request, so the listener is not called.
    EXPECT_EQ(hub->receive("ReadReceiptListener", R"({"conversationUId":"secret-4711","id":"x"})"),
              HubDelivery::undecodable);
    EXPECT_EQ(hub->receive("ForceLogoutListener", R"("Signed in elsewhere")"), HubDelivery::delivered);
    handle.remove();
    EXPECT_EQ(hub->receive("ReadReceiptListener", R"({"conversationUId":"c-10"})"), HubDelivery::noListener);
    EXPECT_EQ(seen, (std::vector<std::string>{"c-9", "Signed in elsewhere"}));

    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"ReadReceiptListener\": its argument does not decode"), std::string::npos);
    // The log names the target but must not repeat the payload's text.
    EXPECT_EQ(lines[0].find("secret-4711"), std::string::npos);
    EXPECT_NE(lines[1].find("No listener for \"ReadReceiptListener\""), std::string::npos);
}

} // namespace
} // namespace zorvane
