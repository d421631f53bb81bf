#pragma once

#include <string>

namespace zorvane::demo {

// The organisation's side of the demo: the chat server's control routes (/control/...), which the
// embedded server always serves and an outside one serves when started with --control. Each call waits
// for the server's answer (at most a few seconds) and says in one line what happened.
class AgentControl {
  public:
    explicit AgentControl(std::string serverRoot) : root_(std::move(serverRoot)) {}

    std::string agentMessage(const std::string& text);
    std::string typing();
    std::string readReceipt();
    std::string resolve();
    std::string forceLogout(const std::string& message);
    std::string dropConnections();
    std::string setScriptedAgent(bool enabled);

  private:
    // POSTs `body` to /control/<route>; the server's "message", or what went wrong.
    std::string post(const std::string& route, const std::string& body);

    std::string root_;
};

} // namespace zorvane::demo
