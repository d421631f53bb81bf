#pragma once

#include "AgentMessage.h"
#include "ChatHub.h"
#include "ChatSeed.h"
#include "ChatState.h"
#include "ConnectionRegistry.h"
#include "ControlApi.h"
#include "RestApi.h"
#include "Router.h"
#include "ServerConfig.h"

#include "platform/foundation/Result.h"

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace zorvane::chatserver {

class Listener;

// The local chat server: one listener and one io_context on a thread of its own, in front of the router
// and the shared ChatState. Tests run one in-process on port 0; the program runs one until a signal.
//
// The hub "chatHub" shares the port: its routes (POST /chatHub/negotiate, the /chatHub upgrade) are in
// router(), it works on state(), and its WebSocket sessions are registered with connections() so that
// stop() closes them. With ServerConfig::controlEnabled the /control/... routes are served as well; the
// same operations are the calls below, for tests in the same process.
class ChatServer {
  public:
    explicit ChatServer(ServerConfig config = {}, ChatSeed seed = ChatSeed::standard());
    ~ChatServer();

    ChatServer(const ChatServer&) = delete;
    ChatServer& operator=(const ChatServer&) = delete;

    // Listens on the configured loopback host; the bound port (a free one for port 0). The first start
    // with a data folder reads the state kept there. Fails for a host that is not a loopback address, a
    // state file that cannot be opened or read, a port in use, or a server already running.
    Result<std::uint16_t> start(std::uint16_t port);
    // Stops accepting, closes every connection, and returns once the I/O thread has ended. Idempotent;
    // the server can be started again afterwards.
    void stop();

    bool running() const { return thread_.joinable(); }
    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>/": the chat base URL the widget is given.
    std::string baseUrl() const;

    ChatState& state() { return state_; }
    Router& router() { return router_; }
    ConnectionRegistry& connections() { return registry_; }
    boost::asio::io_context& ioContext() { return ioc_; }
    const ServerConfig& config() const { return config_; }
    ChatHub& hub() { return hub_; }

    // --- the organisation's side, from any thread ---
    Result<ConversationsByUUID> injectAgentMessage(const AgentMessage& message) { return hub_.sendAgentMessage(message); }
    Result<void> injectTyping(std::string_view conversationUid) { return hub_.sendAgentTyping(conversationUid); }
    Result<std::vector<ConversationsByUUID>> injectReadReceipts(std::string_view conversationUid) {
        return hub_.sendAgentReadReceipts(conversationUid);
    }
    Result<ConversationsByUUID> resolveConversation(std::string_view conversationUid) {
        return hub_.resolveConversation(conversationUid);
    }
    std::size_t forceLogout(std::string_view message) { return hub_.forceLogout(message); }
    std::size_t dropHubConnections() { return hub_.dropConnections(); }
    std::size_t setHubOutage(bool down) { return hub_.setOutage(down); }
    // Load tests: see ChatHub::pushBurst.
    std::size_t pushHubBurst(std::string_view target, const boost::json::value& argument, std::size_t count,
                             std::size_t recordsPerMessage = 1) {
        return hub_.pushBurst(target, argument, count, recordsPerMessage);
    }
    std::size_t hubConnectionCount() const { return hub_.connectionCount(); }
    // Times the file under a stored name was served.
    std::size_t fileFetches(std::string_view storedName) const { return restApi_.fileFetches(storedName); }

  private:
    const ServerConfig config_;
    ChatState state_;
    Router router_;
    RestApi restApi_;
    ConnectionRegistry registry_;
    ChatHub hub_;
    ControlApi controlApi_;
    // Declared after everything a pending handler may reach, so that it is destroyed first.
    boost::asio::io_context ioc_;
    std::shared_ptr<Listener> listener_;
    std::thread thread_;
    std::uint16_t port_ = 0;
    bool storeOpened_ = false;
};

} // namespace zorvane::chatserver
