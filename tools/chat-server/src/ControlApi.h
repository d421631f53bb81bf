#pragma once

#include "ChatHub.h"
#include "ChatState.h"
#include "HttpTypes.h"
#include "RequestTarget.h"
#include "Router.h"

#include <optional>
#include <string>

namespace zorvane::chatserver {

// The token-free routes under /control/ with which tests and the demo play the organisation's side:
// inject an agent message, typing, a read receipt, a resolution, a forced log-out, drop every hub
// connection, switch the scripted agent, and read the hub's status. Installed only when the server's
// configuration asks for it; the server listens on loopback addresses only, so nothing else reaches it.
//
// Every POST takes an optional JSON object naming the conversation by "conversationUid", "customerId" or
// "email"; without one, the conversation a customer last wrote in is meant. A key a route does not take, or a
// value of the wrong kind, is refused with 400 naming it.
class ControlApi {
  public:
    ControlApi(ChatState& state, ChatHub& hub, Router& router) : state_(state), hub_(hub), router_(router) {}

    void install(Router& router);

  private:
    HttpResponse agentMessage(const HttpRequest& request, const RequestTarget& target);
    HttpResponse typing(const HttpRequest& request, const RequestTarget& target);
    HttpResponse readReceipt(const HttpRequest& request, const RequestTarget& target);
    HttpResponse resolve(const HttpRequest& request, const RequestTarget& target);
    HttpResponse forceLogout(const HttpRequest& request, const RequestTarget& target);
    HttpResponse dropConnections(const HttpRequest& request, const RequestTarget& target);
    HttpResponse agent(const HttpRequest& request, const RequestTarget& target);
    HttpResponse uploads(const HttpRequest& request, const RequestTarget& target);
    HttpResponse hubOutage(const HttpRequest& request, const RequestTarget& target);
    HttpResponse ignoreFeedback(const HttpRequest& request, const RequestTarget& target);
    HttpResponse refuseTexts(const HttpRequest& request, const RequestTarget& target);
    HttpResponse bulkLeaveOut(const HttpRequest& request, const RequestTarget& target);
    HttpResponse ignoreTexts(const HttpRequest& request, const RequestTarget& target);
    HttpResponse hold(const HttpRequest& request, const RequestTarget& target);
    HttpResponse holdRequests(const HttpRequest& request, const RequestTarget& target);
    HttpResponse holdReplies(const HttpRequest& request, const RequestTarget& target);
    HttpResponse status(const HttpRequest& request, const RequestTarget& target);
    HttpResponse readReceipts(const HttpRequest& request, const RequestTarget& target);
    HttpResponse closeAfterHandshake(const HttpRequest& request, const RequestTarget& target);
    HttpResponse badFrameAfterSync(const HttpRequest& request, const RequestTarget& target);
    HttpResponse refuseNegotiations(const HttpRequest& request, const RequestTarget& target);
    HttpResponse hugePicture(const HttpRequest& request, const RequestTarget& target);

    // The conversation the request body names, or the latest one; the text says why there is none.
    std::optional<std::string> conversationOf(const boost::json::object& body, std::string& problem) const;

    ChatState& state_;
    ChatHub& hub_;
    Router& router_;
};

} // namespace zorvane::chatserver
