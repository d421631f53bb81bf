/*
 * Checks how the chat screen's services resolve. Built with no options, each accessor returns the
 * process-wide shared object that is current when it is asked, so a loop or a reachability
 * provider installed after construction is still picked up. Built with options, each field
 * replaces its matching service. The fixture fixes reachability at "nothing reachable" and UUIDs
 * at a counting sequence, so the expected values are stable.
 */
#include "chat/ChatServices.h"

#include "support/RecordingHubConnection.h"

#include "client/ApiClient.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/URL.h"
#include "platform/hub/HubConnection.h"
#include "platform/hub/HubConnectionBuilder.h"
#include "platform/net/FixedReachabilityProvider.h"
#include "platform/net/NetworkReachability.h"
#include "platform/runloop/MainLoop.h"
#include "support/TestEnvironment.h"
#include "store/Singleton.h"

#include <gtest/gtest.h>

namespace zorvane {
namespace {

using testing::RecordingHubConnection;

class ChatServicesTest : public ::testing::Test {
  protected:
    // Installed before any test body runs, so the default services read this provider and this
    // generator on their first call.
    ChatServicesTest() {
        env.useReachability(reachability);
        UUID::setGenerator(UUID::countingGenerator(7));
    }

    HubConnectionBuilder builder{*URL::make("http://127.0.0.1:5003/chatHub")};
    // The environment puts the reachability provider and the UUID generator back at the end.
    testing::TestEnvironment env;
    // Flags 0 mean nothing is reachable, so the default network check is false until a test sets
    // the reachable flag.
    std::shared_ptr<FixedReachabilityProvider> reachability = std::make_shared<FixedReachabilityProvider>(0);
};

TEST_F(ChatServicesTest, DefaultsAreTheSharedObjectsAsTheyAreWhenAsked) {
    const ChatServices services;
    EXPECT_EQ(&services.apiClient(), &ApiClient::sheard());
    EXPECT_EQ(services.store(), Singleton::sharedInstance().myLocalChatDB);
    EXPECT_EQ(&services.mainLoop(), &env.loop()); // the loop installed after the services were made
    EXPECT_EQ(&services.fileManager(), &FileManager::defaultManager());
    // The counting generator was started at 7, so the first UUID made ends in 7.
    EXPECT_EQ(services.makeUUID().uuidString(), "00000000-0000-4000-8000-000000000007");
    EXPECT_FALSE(services.isConnectedToNetwork());
    // The same services object turns true after the flags change, so the check asks the provider
    // on each call rather than storing a value at construction.
    reachability->setFlags(NetworkReachability::reachable);
    EXPECT_TRUE(services.isConnectedToNetwork());

    // With no factory override, the builder's real hub connection is returned, still disconnected
    // because nothing started it.
    const auto connection = services.makeHubConnection(builder);
    ASSERT_NE(dynamic_cast<HubConnection*>(connection.get()), nullptr);
    EXPECT_EQ(connection->state(), HubConnectionState::disconnected);
}

TEST_F(ChatServicesTest, OverridesReplaceEachService) {
    RecordingHubConnection::Factory hubs;
    auto client = std::make_shared<ApiClient>();
    auto store = std::make_shared<DatabaseChat>();
    auto loop = std::make_shared<MainLoop>(std::make_shared<ManualClock>());
    auto files = std::make_shared<FileManager>();
    const ChatServices services({
        .hubConnectionFactory = hubs.function(),
        .apiClient = client,
        .store = store,
        .isConnectedToNetwork = [] { return true; },
        .mainLoop = loop,
        .uuidGenerator = UUID::countingGenerator(100),
        .fileManager = files,
    });
    EXPECT_EQ(&services.apiClient(), client.get());
    EXPECT_EQ(services.store(), store);
    EXPECT_EQ(&services.mainLoop(), loop.get());
    EXPECT_EQ(&services.fileManager(), files.get());
    // This generator starts at 100, which appears in hexadecimal as 64 in the last digits.
    EXPECT_EQ(services.makeUUID().uuidString(), "00000000-0000-4000-8000-000000000064");
    EXPECT_TRUE(services.isConnectedToNetwork()); // while the device's provider says offline

    const auto connection = services.makeHubConnection(builder);
    // The override factory runs once for each makeHubConnection call, receives the builder's
    // configuration unchanged, and its connection is the one handed back.
    ASSERT_EQ(hubs.made().size(), 1u);
    EXPECT_EQ(connection, hubs.last());
    EXPECT_EQ(hubs.last()->configuration().url, "http://127.0.0.1:5003/chatHub");
}

} // namespace
} // namespace zorvane
