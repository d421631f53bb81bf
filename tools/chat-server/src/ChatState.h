#pragma once

#include "AgentMessage.h"
#include "ChatSeed.h"
#include "ConversationRef.h"
#include "CustomerMessage.h"
#include "HistoryPage.h"
#include "StoredFile.h"

#include "platform/foundation/Result.h"
#include "records/ConversationsByUUID.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::chatserver {

// Everything the server knows: the organisation, its customers and their conversations, uploaded files
// and issued tokens. The REST handlers and the hub both work on it, from the I/O thread and from tests,
// so every call takes one lock and hands out copies.
class ChatState {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit ChatState(ChatSeed seed = ChatSeed::standard(), Clock clock = {},
                       std::size_t maxStoredFileBytes = 64 * 1024 * 1024);

    ChatState(const ChatState&) = delete;
    ChatState& operator=(const ChatState&) = delete;

    // --- organisation (fixed at start) ---
    OrganizationData organisation() const;
    std::vector<TopicDataModelClass> topics() const;
    // The agent who answers the organisation's side.
    std::string agentName() const { return seed_.agentName; }
    std::int64_t agentId() const { return seed_.agentId; }
    // Online inside the day's hours with an empty message; otherwise the outside-hours message.
    BusinessHourModel businessHourVerdict(int dayIndex, int minuteOfDay) const;

    // --- tokens ---
    void addChannel(std::string channelId);
    // A new token bound to the channel; absent for an unknown or empty channel.
    std::optional<std::string> issueToken(std::string_view channelId);
    bool acceptsToken(std::string_view token) const;
    std::optional<std::string> channelOfToken(std::string_view token) const;

    // --- customers and conversations ---
    // The customer with this e-mail address and their current conversation, made on first sight. A
    // new customer's conversation takes `preferredConversationUid` when it is a free UUID, else a new one.
    ConversationRef openCustomer(std::string_view email, std::string_view preferredConversationUid = {},
                                 std::string_view customerName = {});
    std::optional<ConversationRef> findByCustomerId(std::int64_t customerId) const;
    std::optional<ConversationRef> findByEmail(std::string_view email) const;
    std::optional<ConversationRef> findByConversationUid(std::string_view conversationUid) const;

    // --- messages (ids assigned here, 64-bit and increasing; timestamps UTC "yyyy-MM-dd'T'HH:mm:ss") ---
    // A customer's message reopens a resolved conversation.
    Result<ConversationsByUUID> addCustomerMessage(const CustomerMessage& message);
    Result<ConversationsByUUID> addAgentMessage(const AgentMessage& message);
    // Marks the other side's unseen messages of the conversation as seen (the customer read the agent's
    // messages, or the other way round) and returns the rows that changed.
    std::vector<ConversationsByUUID> markRead(std::string_view conversationUid, bool readByCustomer);
    // Marks one message as seen; absent when there is no such message.
    std::optional<ConversationsByUUID> markMessageRead(std::int64_t messageId);
    // Closes the conversation with a "system" row carrying `statusText`.
    Result<ConversationsByUUID> resolveConversation(std::string_view conversationUid, std::string_view statusText);
    // Stores the customer's rating and feedback on the conversation's last "system" row.
    Result<ConversationsByUUID> recordFeedback(std::string_view conversationUid, std::int64_t rating,
                                               std::string_view feedback);
    // The conversation's messages with an id above `afterId`, oldest first.
    std::vector<ConversationsByUUID> messagesAfter(std::string_view conversationUid, std::int64_t afterId) const;
    std::optional<ConversationsByUUID> message(std::int64_t messageId) const;
    // The conversation's message sent under this provisional id, so that a message the widget sends
    // again (its unsent queue, the follow-up of an acknowledgement) is stored once.
    std::optional<ConversationsByUUID> messageWithTempChatId(std::string_view conversationUid,
                                                             std::string_view tempChatId) const;
    // Page `pageNumber` (from 1) of all the customer's messages, newest first.
    HistoryPage historyPage(std::int64_t customerId, std::int64_t pageNumber, std::int64_t pageSize) const;

    // --- files ---
    struct FileToStore {
        std::vector<std::uint8_t> bytes;
        std::string contentType;
        std::string originalName;
    };
    // Stores all the files or none: fails when they would take the total past the bound.
    Result<std::vector<StoredFile>> storeFiles(std::vector<FileToStore> files);
    std::optional<StoredFile> file(std::string_view storedName) const;
    std::size_t storedFileBytes() const;

    // Where the stored files are served ("http://127.0.0.1:5003/"); set by the server once it listens.
    void setPublicBaseUrl(std::string baseUrl);
    std::string fileUrl(std::string_view storedName) const;

  private:
    struct Customer {
        std::int64_t id = 0;
        std::string email;
        std::string name;
        std::string conversationUid; // the current conversation
    };
    struct Conversation {
        std::int64_t id = 0;
        std::string uid;
        std::int64_t customerId = 0;
        bool resolved = false;
        std::vector<ConversationsByUUID> messages; // oldest first
    };

    ConversationRef refLocked(const Customer& customer) const;
    ConversationsByUUID baseRowLocked(const Conversation& conversation);
    std::string nowText() const;
    ConversationsByUUID* findMessageLocked(std::int64_t messageId);
    std::vector<FileDataModel> withUrlsLocked(std::vector<FileDataModel> files) const;

    mutable std::mutex mutex_;
    const ChatSeed seed_;
    Clock clock_;
    const std::size_t maxStoredFileBytes_;
    std::vector<std::string> channels_;
    std::map<std::string, std::string, std::less<>> tokens_; // token -> channel
    std::map<std::int64_t, Customer> customers_;
    std::map<std::string, std::int64_t, std::less<>> customerByEmail_;
    std::map<std::string, Conversation, std::less<>> conversations_;
    std::map<std::string, StoredFile, std::less<>> files_;
    std::size_t storedFileBytes_ = 0;
    std::string publicBaseUrl_ = "http://127.0.0.1:5003/";
    std::int64_t nextCustomerId_ = 101;
    std::int64_t nextConversationId_ = 501;
    std::int64_t nextMessageId_ = 1001;
};

} // namespace zorvane::chatserver
