/*
 * Gives hub tests a server started with the agent off and the control routes on, plus helpers
 * around it. connected() opens a TestHubClient on the fixture's port with a fresh token. newChat()
 * builds the NewChat argument with fixed customer details. history() reads a customer's rows back
 * through the REST route, so a test can send over the hub and then check what was stored.
 * isCompletion matches protocol records of type 3 that carry a given invocation id.
 */
#pragma once

#include "ServerFixture.h"
#include "TestHubClient.h"

#include "platform/json/RecordCoder.h"
#include "records/ConversationsByUUID.h"
#include "records/WebResponnse.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace zorvane::chatserver::test {

// True for the completion of the invocation `id`.
inline bool isCompletion(const boost::json::object& record, std::string_view id) {
    // The invocation id is read only once the type is 3. at() and the as_ accessors throw when a
    // key is missing or holds another kind of value.
    return record.at("type").as_int64() == 3 && record.at("invocationId").as_string() == id;
}

// A server whose hub is quiet unless a test wakes the agent, with the control routes on.
class HubFixture : public ServerFixture {
  protected:
    void SetUp() override { startServer(quietConfig()); }

    // The agent delays are still set, and kept short, so a test that turns the agent on gets quick
    // replies.
    static ServerConfig quietConfig() {
        ServerConfig config;
        config.agentEnabled = false;
        config.controlEnabled = true;
        config.agentReadDelay = std::chrono::milliseconds(20);
        config.agentTypingDelay = std::chrono::milliseconds(40);
        config.agentReplyDelay = std::chrono::milliseconds(60);
        return config;
    }

    // A hub client past the handshake, with a fresh token.
    std::unique_ptr<TestHubClient> connected() {
        auto client = std::make_unique<TestHubClient>(port);
        const auto bearer = token();
        // These are EXPECT rather than ASSERT because ASSERT cannot be used in a function that
        // returns a value. After a failed token or handshake, the test goes on with an unconnected
        // client.
        EXPECT_FALSE(bearer.empty());
        EXPECT_TRUE(client->connect(bearer));
        return client;
    }

    // The argument of "NewChat" as the widget builds it for a text message.
    static boost::json::object newChat(std::string_view email, std::string_view tempChatId, std::string_view text,
                                       std::int64_t customerId = 0) {
        // Every field except email, tempChatId, text and customerId is fixed, so all calls share
        // the same conversationUId and name.
        return boost::json::object{{"id", 0},
                                   {"tempChatId", tempChatId},
                                   {"customerId", customerId},
                                   {"name", "Mina Okafor"},
                                   {"emailaddress", email},
                                   {"agentId", 0},
                                   {"groupId", 0},
                                   {"message", text},
                                   {"source", "Mobile_IOS"},
                                   {"conversationUId", "4f1d2a7e-9b3c-4e58-8a61-2c7d9e0b5f13"},
                                   {"isResolved", false},
                                   {"isWelcomeMessage", false},
                                   {"connectionId", ""},
                                   {"isFromWidget", true},
                                   {"notifyMessage", ""},
                                   {"channelid", defaultChannel},
                                   {"type", "text"},
                                   {"documentOrignalname", ""},
                                   {"documentName", ""},
                                   {"documentType", ""},
                                   {"mobileToken", "device-token-1"},
                                   {"timezone", "Europe/Berlin"},
                                   {"caption", ""},
                                   {"topicId", 0},
                                   {"timestamp", "2024-03-01T10:00:00"},
                                   {"voiceDuration", ""},
                                   {"callerAppType", 5}};
    }

    // The REST history's rows of a customer, newest first.
    std::vector<ConversationsByUUID> history(std::string_view email) {
        TestHttpClient client(port);
        // Only the first page of 50 rows is requested, so a customer with more rows gets back just
        // 50.
        const auto reply = client.get("/api/Chat/GetCustomerConversationsByEmail?pageNumber=1&pageSize=50&customerId=0"
                                      "&conversationUId=&Email=" + queryValue(email),
                                      token());
        EXPECT_TRUE(reply && reply->status == 200);
        auto decoded = json::decode<WebResponseConversationByUUID>(reply ? reply->body : "");
        EXPECT_TRUE(decoded.ok());
        // A missing reply is decoded as an empty body. An undecodable body or an absent result
        // gives an empty vector, so size checks see 0 in addition to the recorded failure.
        return decoded && decoded->result ? *decoded->result : std::vector<ConversationsByUUID>{};
    }
};

} // namespace zorvane::chatserver::test
