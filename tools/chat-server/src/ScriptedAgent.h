#pragma once

#include "ServerConfig.h"

#include "records/ConversationsByUUID.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace zorvane::chatserver {

class ChatHub;

// The organisation's side when no person plays it: after each new customer message it reads the
// message, types, and replies, each step on a timer of the server's io_context. A message "resolve"
// is answered by resolving the conversation instead of a reply.
class ScriptedAgent {
  public:
    ScriptedAgent(ChatHub& hub, const ServerConfig& config, boost::asio::io_context& ioc);

    // On the I/O thread, for a message the customer has just sent (not a repeat of one already stored).
    void onCustomerMessage(const ConversationsByUUID& message);
    // Cancels every pending step.
    void shutdown();

    bool enabled() const { return enabled_; }
    // Switches the agent on or off; steps already scheduled still run.
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // The agent's reply to a customer's text.
    static std::string replyTo(const ConversationsByUUID& message);
    // True for a message that asks the agent to resolve the conversation.
    static bool asksToResolve(const ConversationsByUUID& message);

  private:
    void after(std::chrono::milliseconds delay, std::function<void()> step);

    ChatHub& hub_;
    boost::asio::io_context& ioc_;
    const std::chrono::milliseconds readDelay_;
    const std::chrono::milliseconds typingDelay_;
    const std::chrono::milliseconds replyDelay_;
    std::atomic<bool> enabled_;
    std::mutex mutex_;
    std::list<std::weak_ptr<boost::asio::steady_timer>> timers_;
};

} // namespace zorvane::chatserver
