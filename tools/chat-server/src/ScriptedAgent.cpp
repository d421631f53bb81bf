/*
 * Plays the agent for each new customer message by scheduling a read receipt, a typing notice and
 * then either a reply or a resolution, each on its own steady timer. Every timer is measured from
 * the moment the message arrives, not from the step before, so the order comes from the configured
 * delays alone. The timers are tracked weakly so that shutdown() can cancel those still pending.
 */
#include "ScriptedAgent.h"

#include "ChatHub.h"

#include <algorithm>
#include <cctype>

namespace zorvane::chatserver {

ScriptedAgent::ScriptedAgent(ChatHub& hub, const ServerConfig& config, boost::asio::io_context& ioc)
    : hub_(hub), ioc_(ioc), readDelay_(config.agentReadDelay), typingDelay_(config.agentTypingDelay),
      replyDelay_(config.agentReplyDelay), enabled_(config.agentEnabled) {}

std::string ScriptedAgent::replyTo(const ConversationsByUUID& message) {
    if (message.type && *message.type == "file") return "Thanks, I have received your file and will take a look.";
    std::string quoted = message.content.value_or("");
    // A quote longer than 200 bytes is cut to its first 200 bytes plus "...". A 250-byte message
    // is therefore quoted in 203 bytes.
    if (quoted.size() > 200) quoted = quoted.substr(0, 200) + "...";
    return "Thanks for your message \"" + quoted + "\". How else can I help?";
}

bool ScriptedAgent::asksToResolve(const ConversationsByUUID& message) {
    std::string text = message.content.value_or("");
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    // Leading and trailing whitespace are trimmed and the text is lower-cased, so "  Resolve\n"
    // counts but "resolve now" does not.
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text == "resolve";
}

void ScriptedAgent::onCustomerMessage(const ConversationsByUUID& message) {
    if (!enabled_ || !message.conversationUid) return;
    // Only the uid and the reply text are captured. The message itself is not kept past this call.
    const auto uid = *message.conversationUid;
    after(readDelay_, [this, uid] { hub_.sendAgentReadReceipts(uid); });
    after(typingDelay_, [this, uid] { hub_.sendAgentTyping(uid); });
    if (asksToResolve(message)) {
        after(replyDelay_, [this, uid] { hub_.resolveConversation(uid); });
    } else {
        after(replyDelay_, [this, uid, reply = replyTo(message)] {
            hub_.sendAgentMessage(AgentMessage{.conversationUid = uid, .content = reply});
        });
    }
}

void ScriptedAgent::after(std::chrono::milliseconds delay, std::function<void()> step) {
    auto timer = std::make_shared<boost::asio::steady_timer>(ioc_, delay);
    {
        std::lock_guard lock(mutex_);
        // Pruning the expired entries keeps the list bounded by the timers still pending.
        timers_.remove_if([](const auto& weak) { return weak.expired(); });
        timers_.push_back(timer);
    }
    // The handler owns its timer; the list only lets shutdown() cancel it.
    timer->async_wait([timer, step = std::move(step)](boost::system::error_code ec) {
        // A cancelled wait ends with an error code, so a step cut off by shutdown() never runs.
        if (!ec) step();
    });
}

void ScriptedAgent::shutdown() {
    std::list<std::weak_ptr<boost::asio::steady_timer>> timers;
    {
        std::lock_guard lock(mutex_);
        // The list is swapped out under the lock and the timers are cancelled outside it.
        timers.swap(timers_);
    }
    for (const auto& weak : timers) {
        if (auto timer = weak.lock()) timer->cancel();
    }
}

} // namespace zorvane::chatserver
