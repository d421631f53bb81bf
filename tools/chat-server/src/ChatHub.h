#pragma once

#include "AgentMessage.h"
#include "ConnectionFaults.h"
#include "ChatState.h"
#include "ConnectionRegistry.h"
#include "HttpTypes.h"
#include "HubMessage.h"
#include "HubNegotiations.h"
#include "RequestTarget.h"
#include "Router.h"
#include "ScriptedAgent.h"
#include "ServerConfig.h"

#include "platform/foundation/Result.h"
#include "records/ConversationsByUUID.h"

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/json/value.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::chatserver {

class HubSession;

// The hub "chatHub": its negotiate and WebSocket routes, the methods the widget calls, and the
// listeners the server calls back. Each connection is tied to the customer it speaks for once a call
// names one, and messages of a conversation go to every connection of its customer. The operations
// under "the organisation's side" are what the scripted agent and the control interface use; they can be
// called from any thread.
class ChatHub {
  public:
    struct Outcome {
        std::optional<boost::json::value> result;
        std::optional<std::string> error;
        // The call is held in flight (see MessageFaults): it is answered when released, not now.
        bool held = false;
    };

    ChatHub(ChatState& state, ConnectionRegistry& registry, const ServerConfig& config, boost::asio::io_context& ioc);
    ~ChatHub();

    ChatHub(const ChatHub&) = delete;
    ChatHub& operator=(const ChatHub&) = delete;

    // POST /chatHub/negotiate and the /chatHub upgrade.
    void install(Router& router);
    // On the I/O thread, as the server stops: ends the agent's pending steps.
    void shutdown();

    // --- used by HubSession, on the I/O thread ---
    void attach(const std::shared_ptr<HubSession>& session);
    void detach(const std::string& connectionId);
    // A call released from being held (`released`) is acted on whatever is held now.
    Outcome invoke(HubSession& caller, const HubMessage& invocation, bool released = false);
    // Releases the held calls of `method`: each is acted on and answered on its connection, in the order
    // they came, as if it had just arrived (a connection closed meanwhile hears nothing). With
    // `keepHolding`, calls of the method that come later are still held. Any thread.
    std::size_t releaseHeld(std::string_view method, bool keepHolding = false);
    // The calls held in flight now.
    std::size_t heldCount() const;

    // --- the organisation's side ---
    Result<ConversationsByUUID> sendAgentMessage(const AgentMessage& message);
    Result<void> sendAgentTyping(std::string_view conversationUid);
    // Marks the customer's unseen messages read and sends a receipt for each.
    Result<std::vector<ConversationsByUUID>> sendAgentReadReceipts(std::string_view conversationUid);
    Result<ConversationsByUUID> resolveConversation(std::string_view conversationUid);
    // "ForceLogoutListener" to every connection; the number reached.
    std::size_t forceLogout(std::string_view message);
    // Cuts every hub connection as a lost network would, those still before their handshake too; the number cut.
    std::size_t dropConnections();
    // An outage of the hub alone: it cuts every connection and refuses negotiations (503) until it ends,
    // while the REST API keeps answering; the number cut.
    std::size_t setOutage(bool down);
    bool inOutage() const { return outage_; }
    // Load tests: `count` copies of one listener call to every hub connection, `recordsPerMessage` records
    // to a WebSocket message; the number of connections reached. The burst counts against
    // ServerConfig::hubMaxQueuedBytes, so a burst beyond it needs that limit raised.
    std::size_t pushBurst(std::string_view target, const boost::json::value& argument, std::size_t count,
                          std::size_t recordsPerMessage = 1);

    std::size_t connectionCount() const;
    // The conversation a customer last wrote in or joined with; the control interface's default target.
    std::optional<std::string> latestConversationUid() const;
    // Typing notices received from customers, per conversation.
    std::size_t customerTypingCount(std::string_view conversationUid) const;
    // The sizes of the hub's bounded tables: conversations with typing counts, pending negotiations.
    std::size_t typingEntries() const;
    std::size_t pendingNegotiations() const;
    // The most any connection held at once of what it was sent: a read piece and an unfinished record.
    void noteHeldBytes(std::size_t bytes);
    std::size_t largestHeldBytes() const { return largestHeld_; }

    ScriptedAgent& agent() { return agent_; }
    ConnectionFaults& connectionFaults() { return connectionFaults_; }

  private:
    struct Attached {
        std::weak_ptr<HubSession> session;
        std::int64_t customerId = 0;
    };

    // A customer a call names, or the error to answer it with.
    struct Named {
        std::optional<ConversationRef> customer;
        std::optional<std::string> error;
        // The error is that the customer, or the token's binding to them, could not be stored.
        bool unsaved = false;
    };

    // Notes each message a send call carries, as it arrives.
    void recordSends(const HubMessage& invocation);
    HttpResponse negotiate(const HttpRequest& request, const RequestTarget& target);
    // Why the caller's token may not reach this customer; absent when it may. Only a customer named by
    // address (`byAddress`) binds an unbound token to them.
    std::optional<std::string> denied(const HubSession& caller, const ConversationRef& customer,
                                      std::string_view method, bool byAddress = false) const;
    ChatState::Grant grantFor(const HubSession& caller, const ConversationRef& customer, bool byAddress) const;
    static std::optional<std::string> denial(ChatState::Grant grant, std::string_view method);
    bool tooLong(std::initializer_list<const std::optional<std::string>*> ids) const;
    // The customer a message names by e-mail address (made for a token bound to it), else by id or
    // conversation.
    Named namedCustomer(const HubSession& caller, const std::optional<std::int64_t>& customerId,
                        const std::optional<std::string>& email, const std::optional<std::string>& conversationUid,
                        const std::optional<std::string>& name, std::string_view method);
    void upgrade(boost::beast::tcp_stream stream, HttpRequest request, const std::string& address);

    Outcome newChat(HubSession& caller, const boost::json::array& arguments);
    Outcome sendPrivateMessage(HubSession& caller, const boost::json::array& arguments);
    Outcome bulkNewChat(HubSession& caller, const boost::json::array& arguments);
    Outcome syncMessages(HubSession& caller, const boost::json::array& arguments);
    Outcome readReceipt(HubSession& caller, const boost::json::array& arguments);
    Outcome indicateTyping(HubSession& caller, const boost::json::array& arguments);
    Outcome conversationFeedback(HubSession& caller, const boost::json::array& arguments);
    Outcome customerJoined(HubSession& caller, const boost::json::array& arguments);

    void bind(const HubSession& session, std::int64_t customerId, std::string_view conversationUid);
    // Sends one listener call to every connection of the conversation's customer; the number reached.
    std::size_t pushToConversation(std::string_view conversationUid, std::string_view target,
                                   const boost::json::value& argument);
    std::vector<std::shared_ptr<HubSession>> sessions(std::optional<std::int64_t> customerId) const;

    ChatState& state_;
    ConnectionRegistry& registry_;
    const ServerConfig& config_;
    boost::asio::io_context& ioc_;
    HubNegotiations negotiations_;
    ScriptedAgent agent_;
    std::atomic<bool> outage_{false};
    std::atomic<std::size_t> largestHeld_{0};
    ConnectionFaults connectionFaults_;

    // No session, nor a held call, is let go while this is held: a session's destructor detaches under it.
    mutable std::mutex mutex_;
    std::map<std::string, Attached> attached_; // connection id -> connection
    // Every connection from its upgrade on, its handshake done or not; those that ended are pruned at the
    // next upgrade.
    std::map<std::string, std::weak_ptr<HubSession>> opened_;
    std::optional<std::string> latestConversationUid_;
    std::map<std::string, std::size_t, std::less<>> typingCounts_;
    struct HeldCall {
        std::shared_ptr<HubSession> session;
        HubMessage invocation;
    };
    std::vector<HeldCall> heldCalls_;
};

} // namespace zorvane::chatserver
