/*
 * Extends the chat screen fixture with helpers that act as the server. They answer the
 * business-hours verdict and topics requests queued on the fake api, store agent messages, and
 * read back stored rows and the "NewChat" calls recorded on a hub. A verdict is answered before
 * its topics, since answerTopics answers the last topics request already queued. Stored rows are
 * read for the screen's current conversationUuID.
 */
#pragma once

#include "ChatScreenFixture.h"

#include "platform/json/RecordCoder.h"

#include <boost/json/parse.hpp>

#include <string>
#include <vector>

namespace zorvane::testing {

// The chat screen with helpers that answer the organisation, business-hours and topics requests and
// read what the screen stored and sent.
class OrganisationRepliesTest : public ChatScreenTest {
  protected:
    // Builds a topic. message is left unset when the text is empty, so callers cannot produce an
    // empty-string message.
    static TopicDataModelClass topic(std::int64_t id, const std::string& name,
                                     const std::string& message = "") {
        TopicDataModelClass t;
        t.topicId = id;
        t.name = name;
        if (!message.empty()) t.message = message;
        return t;
    }

    // Answers the last verdict request with `message`, then the topics request that follows it.
    void answerVerdictAndTopics(const std::string& message, bool status,
                                std::vector<TopicDataModelClass> topics = {}) {
        answerVerdict(message);
        answerTopics(status, std::move(topics));
    }
    // Asks the screen to validate business hours for a fixed time and group 2, then answers the
    // last queued request; isOnline is passed through as given, unset by default.
    void answerVerdict(const std::string& message, std::optional<bool> isOnline = std::nullopt) {
        screen->isBusinessHourValidation("2024-03-05 14:07:09", 2);
        // ASSERT_FALSE in a void helper returns only from the helper, so the calling test goes on
        // after this failure.
        ASSERT_FALSE(api->businessHoursRequests.empty());
        api->businessHoursRequests.back().onSuccess(WebResponseBusinessHours{
            .isSuccess = true, .result = BusinessHourModel{.message = message, .isOnline = isOnline}});
    }
    void answerTopics(bool status, std::vector<TopicDataModelClass> topics) {
        ASSERT_FALSE(api->topicsRequests.empty());
        api->topicsRequests.back().onSuccess(WebResponseForTopics{
            .isSuccess = true, .result = TopicDataModel{.status = status, .topicList = topics}});
    }

    // An agent's message of conversation "CONV", stored as the history would store it.
    void storeAgentMessage(std::int64_t id, const std::string& content, const std::string& timestamp) {
        // tempChatId is "AGENT-" plus the id, so each stored agent message gets its own
        // provisional id that storedRow can look up.
        store->saveChatIntoData(false, 1,
                                ConversationsByUUID{.id = id,
                                                    .tempChatId = "AGENT-" + std::to_string(id),
                                                    .content = content,
                                                    .timestamp = timestamp,
                                                    .conversationUid = "CONV"});
    }

    std::vector<ConversationsByUUID> storedRows() {
        return store->getAllConversation(screen->conversationUuID);
    }
    // Returns a pointer into stored_, which the next storedRow call replaces, so the pointer is
    // good only until then; nullptr when no row has that tempChatId.
    const ConversationsByUUID* storedRow(const std::string& tempChatId) {
        stored_ = storedRows();
        for (const auto& row : stored_)
            if (row.tempChatId == tempChatId) return &row;
        return nullptr;
    }

    // The sent "NewChat" records, as (type, message, tempChatId).
    static std::vector<std::vector<std::string>> newChats(const RecordingHubConnection& hub) {
        std::vector<std::vector<std::string>> sent;
        for (const auto& call : hub.calls()) {
            if (call.method != "NewChat") continue;
            // Reads the first argument of each call as a JSON object; arguments of any other shape
            // make boost::json throw here.
            const auto record = boost::json::parse(call.arguments).as_array()[0].as_object();
            auto text = [&](const char* key) {
                const auto* value = record.if_contains(key);
                // A missing or non-string key reads as "", so every record still yields three
                // entries.
                return value && value->is_string() ? std::string(value->as_string()) : std::string();
            };
            sent.push_back({text("type"), text("message"), text("tempChatId")});
        }
        return sent;
    }

    // The server acknowledges the message sent under `tempChatId`.
    void acknowledge(RecordingHubConnection& hub, const std::string& tempChatId) {
        // Sends a NewChatReceiver event with id 0 for that tempChatId in conversation CONV, marked
        // as from the widget.
        hub.receive("NewChatReceiver", R"({"id":0,"tempChatId":")" + tempChatId +
                                           R"(","conversationUid":"CONV","customerId":12,"groupId":0,
            "customerName":"Ayla","type":"text","content":"x","isFromWidget":true})");
    }

  private:
    std::vector<ConversationsByUUID> stored_;
};

} // namespace zorvane::testing
