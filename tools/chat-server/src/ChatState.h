#pragma once

#include "AgentMessage.h"
#include "ChatSeed.h"
#include "ChatStore.h"
#include "ConversationRef.h"
#include "CustomerMessage.h"
#include "FileSource.h"
#include "HistoryPage.h"
#include "MessageFaults.h"
#include "SendsReceived.h"
#include "ServerConfig.h"
#include "StateRecords.h"
#include "StoredFile.h"

#include "platform/foundation/Result.h"
#include "records/ConversationsByUUID.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::chatserver {


// Everything the server knows: the organisation, its customers and their conversations, uploaded files
// and issued tokens. The REST handlers and the hub both work on it, from the I/O thread and from tests,
// so every call takes one lock and hands out copies. Every table is bounded by the limits of the
// ServerConfig it is given (tokens, customers, files), and what expires is removed.
//
// Access: a token is bound to one customer, by e-mail address, at the first request that names one (or
// when it is issued for one); from then on it reaches that customer's data only. A customer is made
// when a token bound to a new address asks for its history or sends its first message.
//
// It lives in memory, unless it is given a data folder (openStore): then every operation is also written
// to the folder's state file as one transaction, and a server started on the same folder goes on with what
// it held. Each operation changes the tables in memory only once its transaction is on disk, so one the
// file cannot keep fails (ErrorKind::database) with nothing to undo, and the next goes on at once. The
// uploaded files' bytes stay in the file and are read when served.
class ChatState {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit ChatState(ChatSeed seed = ChatSeed::standard(), Clock clock = {}, const ServerConfig& limits = {});

    ~ChatState();

    ChatState(const ChatState&) = delete;
    ChatState& operator=(const ChatState&) = delete;

    // Reads what the folder's state file holds (tokens, customers, conversations, messages, files and the
    // next ids) and writes every change there from now on. Called before the state is used; fails when the
    // file cannot be made, opened or read, or when another server holds the folder.
    Result<void> openStore(const std::filesystem::path& folder);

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
    // A new token for the channel, bound at once to the customer with `email` when one is named; fails for
    // an unknown or empty channel or an overlong address (ErrorKind::other), or when it cannot be stored.
    Result<std::string> issueToken(std::string_view channelId, std::string_view email = {});
    // Issued and not expired.
    bool acceptsToken(std::string_view token) const;
    std::optional<std::string> channelOfToken(std::string_view token) const;

    enum class Grant {
        granted,
        // The token is bound to another customer.
        forbidden,
        // Never issued, expired or evicted.
        unknownToken,
        // Bound to no customer yet, and the request names none by address.
        unbound,
        // The binding could not be stored, so it was not made.
        unsaved,
    };
    // Binds an unbound token to the customer with this e-mail address; granted when the token is (now)
    // bound to it. The address is the only thing that binds a token: a customer id or a conversation id
    // can be guessed or learnt, and proves nothing.
    Grant claim(std::string_view token, std::string_view email);
    // Whether the token is bound to the customer with this address, binding nothing.
    Grant reach(std::string_view token, std::string_view email) const;
    // Longer identifiers (addresses, conversation ids, tokens) are refused.
    std::size_t maxIdLength() const { return limits_.maxIdLength; }
    // The key a customer is known and bound by: the e-mail address composed (NFC) and case-folded, every
    // letter, so that "MÜLLER@x.test" is "müller@x.test".
    static std::string customerKey(std::string_view email);
    // The key of the address the token is bound to; absent for an unbound or unknown token.
    std::optional<std::string> customerOfToken(std::string_view token) const;

    // --- customers and conversations ---
    // The customer with this e-mail address and their current conversation, made on first sight. A
    // new customer's conversation takes `preferredConversationUid` when it is a free UUID, else a new one.
    // Fails for an empty or overlong address, when the customer table is full of customers who wrote
    // (ErrorKind::other), or when the customer cannot be stored.
    Result<ConversationRef> openCustomer(std::string_view email, std::string_view preferredConversationUid = {},
                                         std::string_view customerName = {});
    std::optional<ConversationRef> findByCustomerId(std::int64_t customerId) const;
    std::optional<ConversationRef> findByEmail(std::string_view email) const;
    std::optional<ConversationRef> findByConversationUid(std::string_view conversationUid) const;

    // --- messages (ids assigned here, 64-bit and increasing; timestamps UTC "yyyy-MM-dd'T'HH:mm:ss") ---
    // A customer's message reopens a resolved conversation.
    Result<ConversationsByUUID> addCustomerMessage(const CustomerMessage& message);
    // The same for many messages as one transaction: all are kept or none. One row per message, absent
    // for a message whose conversation (or its customer) is gone.
    Result<std::vector<std::optional<ConversationsByUUID>>> addCustomerMessages(const std::vector<CustomerMessage>& messages);
    Result<ConversationsByUUID> addAgentMessage(const AgentMessage& message);
    // Marks the other side's unseen messages of the conversation as seen (the customer read the agent's
    // messages, or the other way round) and returns the rows that changed.
    Result<std::vector<ConversationsByUUID>> markRead(std::string_view conversationUid, bool readByCustomer);
    // Marks one message as seen; fails when there is no such message.
    Result<ConversationsByUUID> markMessageRead(std::int64_t messageId);
    // How many read receipts named each message (a widget owes one per message it showed unseen).
    std::map<std::int64_t, std::size_t> receiptsTaken() const;
    // Closes the conversation with a "system" row carrying `statusText`.
    // The record of the resolution; `statusTime`, when given, takes the time its status carries.
    Result<ConversationsByUUID> resolveConversation(std::string_view conversationUid,
                                                    std::string_view statusText,
                                                    std::string* statusTime = nullptr);
    // Stores the customer's rating and feedback on the conversation's last "system" row.
    Result<ConversationsByUUID> recordFeedback(std::string_view conversationUid, std::int64_t rating,
                                               std::string_view feedback);
    // The conversation's messages with an id above `afterId`, oldest first.
    std::vector<ConversationsByUUID> messagesAfter(std::string_view conversationUid, std::int64_t afterId) const;
    std::optional<ConversationsByUUID> message(std::int64_t messageId) const;
    // The conversation of the newest message; absent before anyone wrote.
    std::optional<std::string> latestConversationUid() const;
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
    // Stores all the files or none, and forgets no stored file to make room. Fails (ErrorKind::io, with
    // a message naming the quota) when the batch would take its owner past their quota, the tokens bound
    // to no one past their shared quota, or the store past its bound; and (ErrorKind::database) when the
    // state file cannot keep them, leaving nothing stored. `owner` is the customer's key
    // (customerKey), unboundOwner(token) for a token bound to no one, or empty for the organisation,
    // whose files count against the store alone.
    Result<std::vector<StoredFile>> storeFiles(std::vector<FileToStore> files, std::string_view owner = {});
    // The owner of an unbound token's uploads. Not in lower case, so never a customer's key.
    static std::string unboundOwner(std::string_view token);
    std::optional<StoredFile> file(std::string_view storedName) const;
    // The kept file's bytes, to be read while it is served; fails when there is no such file or it cannot
    // be read. The source does not depend on the state's lock, so a slow reader holds up no one.
    Result<std::shared_ptr<FileSource>> openFile(std::string_view storedName) const;
    std::size_t storedFileBytes() const;

    // How the upload route answers: normally it stores the files and names each of them; tests of a
    // client's failure handling switch it to one of the faults a real service shows.
    struct UploadAnswer {
        enum class Kind {
            stored,       // the files are stored and each is named in the result
            refused,      // nothing is stored; the reply is a failed envelope with `status`
            unsuccessful, // nothing is stored; the reply is 200 with "isSuccess" false
            lastLeftOut,  // the files are stored, but the result names all but the last
            noVerdict,    // the files are stored and named, but the reply carries no "isSuccess"
        };
        Kind kind = Kind::stored;
        unsigned status = 503;
    };
    void setUploadAnswer(UploadAnswer answer);
    UploadAnswer uploadAnswer() const;

    // While on, the hub takes "ConversationFeedback" and records nothing, as a service that loses it would.
    void setIgnoresFeedback(bool ignore) { ignoresFeedback_ = ignore; }
    // Counts one feedback received; false when it is to be ignored.
    bool takeFeedback() {
        ++feedbacksReceived_;
        return !ignoresFeedback_;
    }
    // While on, the hub answers "ConversationFeedback" with an error and records nothing.
    void setRefusesFeedback(bool refuse) { refusesFeedback_ = refuse; }
    bool refusesFeedback() const { return refusesFeedback_; }
    // Every "ConversationFeedback" the hub has received, ignored, refused or not.
    std::size_t feedbacksReceived() const { return feedbacksReceived_; }
    // How the hub treats the customer's texts: normally it takes and answers each; tests switch faults on.
    MessageFaults& messageFaults() { return messageFaults_; }
    // Every message and file the customer's side sent, repeats included.
    SendsReceived& sendsReceived() { return sendsReceived_; }
    const SendsReceived& sendsReceived() const { return sendsReceived_; }

    // --- the sizes of the bounded tables, for tests and the control status ---
    struct Sizes {
        std::size_t tokens = 0;
        std::size_t customers = 0;
        std::size_t conversations = 0;
        std::size_t files = 0;
        std::size_t fileBytes = 0;
    };
    Sizes sizes() const;
    // Removes expired tokens and the customers who never wrote and outlived a token's lifetime. Runs by
    // itself as tokens are issued; tests call it after moving their clock.
    void prune();

    // Where the stored files are served ("http://127.0.0.1:5003/"); set by the server once it listens.
    void setPublicBaseUrl(std::string baseUrl);
    std::string fileUrl(std::string_view storedName) const;

  private:
    using TimePoint = std::chrono::system_clock::time_point;
    using Token = TokenRecord;
    using Customer = CustomerRecord;
    using Conversation = ConversationRecord;
    using File = FileRecord;
    class Transaction;

    // What an operation forgets: tokens (by their text) and customers (by id, with their conversations).
    struct Removal {
        std::vector<std::string> tokens;
        std::vector<std::int64_t> customers;
    };

    // Replaces the tables with what the store holds.
    void adoptLocked(ChatStore::Contents contents);
    // Absent for a customer without a conversation.
    std::optional<ConversationRef> refLocked(const Customer& customer) const;
    // The next message's row in the conversation, its id taken from `next`; absent for a conversation
    // without a customer.
    std::optional<ConversationsByUUID> baseRowLocked(const Conversation& conversation, IdCounters& next) const;
    // A customer's message as the next row of the conversation.
    std::optional<ConversationsByUUID> customerRowLocked(const Conversation& conversation, const CustomerMessage& message,
                                                         IdCounters& next) const;
    std::string nowText() const;
    static std::string timeText(std::chrono::system_clock::time_point time);
    ConversationsByUUID* findMessageLocked(std::int64_t messageId);
    std::vector<FileDataModel> withUrlsLocked(std::vector<FileDataModel> files) const;
    const Token* liveTokenLocked(std::string_view token) const;
    void bindLocked(std::string_view tokenText, Token& token, std::string customer);
    // Adds the expired tokens and the customers who never wrote and outlived a token's lifetime.
    void collectExpiredLocked(TimePoint now, Removal& removal) const;
    // The removal's writes to the store, and, once they are kept, its change of the tables (with the time
    // of the pruning it did, if any).
    void writeRemovalLocked(const Removal& removal);
    void applyRemovalLocked(const Removal& removal, std::optional<TimePoint> prunedAt);
    bool hasWrittenLocked(const Customer& customer) const;
    // Counts a kept file against its owner's quota and the store's.
    void countFileLocked(const File& file);
    // Writes new rows of the conversations, each with the state its conversation takes (resolved or not),
    // and the counters that numbered them as one transaction, and once it is kept adds them.
    struct NewRow {
        Conversation* conversation;
        ConversationsByUUID row;
        bool resolved;
    };
    Result<void> addRowsLocked(const std::vector<NewRow>& rows, const IdCounters& next, std::string_view what);
    // Adds the conversation's row at `position` to the index of provisional ids.
    void indexRowLocked(const Conversation& conversation, std::size_t position);
    void setFileUrlsLocked(std::vector<FileDataModel>& files) const;

    mutable std::mutex mutex_;
    const ChatSeed seed_;
    Clock clock_;
    const ServerConfig limits_;
    std::vector<std::string> channels_;
    std::map<std::string, Token, std::less<>> tokens_;
    // Tokens by age (issue serial), unbound and bound apart: a full table gives up an unbound one first.
    std::map<std::uint64_t, std::string> unboundTokens_;
    std::map<std::uint64_t, std::string> boundTokens_;
    TimePoint nextPrune_{};
    std::map<std::int64_t, Customer> customers_; // by id, which is also by age
    std::map<std::string, std::int64_t, std::less<>> customerByEmail_;
    std::map<std::string, Conversation, std::less<>> conversations_;
    // Where in each conversation the first row sent under each provisional id is, so that a text sent again
    // is found without reading the whole conversation. Kept with every row added, every conversation
    // removed and every state read back.
    std::map<std::string, std::map<std::string, std::size_t, std::less<>>, std::less<>> rowByTempChatId_;
    std::map<std::string, File, std::less<>> files_;
    // The bytes of the kept files, for a state without a store only; with one they stay on disk.
    std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>, std::less<>> heldBytes_;
    // What the kept files take: per owner, of the tokens bound to no one together, and in all.
    struct FileUsage {
        std::size_t bytes = 0;
        std::size_t files = 0;
    };
    std::map<std::string, FileUsage, std::less<>> fileUsageByOwner_;
    FileUsage unboundFileUsage_;
    std::size_t storedFileBytes_ = 0;
    UploadAnswer uploadAnswer_;
    std::atomic<bool> ignoresFeedback_{false};
    std::atomic<bool> refusesFeedback_{false};
    std::atomic<std::size_t> feedbacksReceived_{0};
    MessageFaults messageFaults_;
    SendsReceived sendsReceived_;
    std::map<std::int64_t, std::size_t> receiptsTaken_;
    std::string publicBaseUrl_ = "http://127.0.0.1:5003/";
    IdCounters counters_;
    // Absent in memory only.
    std::unique_ptr<ChatStore> store_;
};

} // namespace zorvane::chatserver
