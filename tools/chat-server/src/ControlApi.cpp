#include "ControlApi.h"

#include "HubPayloads.h"
#include "JsonReply.h"

#include "platform/json/Json.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace zorvane::chatserver {

namespace http = boost::beast::http;

namespace {

// The request's JSON object; an empty body counts as {}.
std::optional<boost::json::object> bodyOf(const HttpRequest& request) {
    if (request.body().empty()) return boost::json::object();
    auto parsed = json::parse(request.body());
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed->as_object();
}

std::optional<std::string> textField(const boost::json::object& body, std::string_view key) {
    const auto* value = body.if_contains(key);
    if (!value || !value->is_string()) return std::nullopt;
    return std::string(value->as_string());
}

HttpResponse badBody(const HttpRequest& request) {
    return JsonReply::failure(request, http::status::bad_request, "The body must be a JSON object");
}

HttpResponse done(const HttpRequest& request, boost::json::value result) {
    auto body = JsonReply::envelope(true, "Success");
    body["result"] = std::move(result);
    return JsonReply::make(request, http::status::ok, body);
}

} // namespace

void ControlApi::install(Router& router) {
    using Access = Router::Access;
    auto bind = [this](auto method) {
        return [this, method](const HttpRequest& request, const RequestTarget& target) {
            return (this->*method)(request, target);
        };
    };
    router.add(http::verb::post, "/control/agent-message", Access::open, bind(&ControlApi::agentMessage));
    router.add(http::verb::post, "/control/typing", Access::open, bind(&ControlApi::typing));
    router.add(http::verb::post, "/control/read-receipt", Access::open, bind(&ControlApi::readReceipt));
    router.add(http::verb::post, "/control/resolve", Access::open, bind(&ControlApi::resolve));
    router.add(http::verb::post, "/control/force-logout", Access::open, bind(&ControlApi::forceLogout));
    router.add(http::verb::post, "/control/drop-connections", Access::open, bind(&ControlApi::dropConnections));
    router.add(http::verb::post, "/control/agent", Access::open, bind(&ControlApi::agent));
    router.add(http::verb::post, "/control/hub-outage", Access::open, bind(&ControlApi::hubOutage));
    router.add(http::verb::post, "/control/uploads", Access::open, bind(&ControlApi::uploads));
    router.add(http::verb::get, "/control/status", Access::open, bind(&ControlApi::status));
}

std::optional<std::string> ControlApi::conversationOf(const boost::json::object& body, std::string& problem) const {
    if (const auto uid = textField(body, "conversationUid")) {
        if (state_.findByConversationUid(*uid)) return uid;
        problem = "No such conversation";
        return std::nullopt;
    }
    if (const auto* id = body.if_contains("customerId"); id && id->is_int64()) {
        if (const auto ref = state_.findByCustomerId(id->as_int64())) return ref->conversationUid;
        problem = "No such customer";
        return std::nullopt;
    }
    if (const auto email = textField(body, "email")) {
        if (const auto ref = state_.findByEmail(*email)) return ref->conversationUid;
        problem = "No such customer";
        return std::nullopt;
    }
    if (auto latest = hub_.latestConversationUid()) return latest;
    problem = "No customer has written yet; name a conversation";
    return std::nullopt;
}

HttpResponse ControlApi::agentMessage(const HttpRequest& request, const RequestTarget&) {
    const auto body = bodyOf(request);
    if (!body) return badBody(request);
    std::string problem;
    const auto uid = conversationOf(*body, problem);
    if (!uid) return JsonReply::failure(request, http::status::not_found, problem);
    const auto content = textField(*body, "content");
    if (!content || content->empty()) {
        return JsonReply::failure(request, http::status::bad_request, "\"content\" is required");
    }
    const auto row = hub_.sendAgentMessage(AgentMessage{.conversationUid = *uid,
                                                        .content = *content,
                                                        .type = textField(*body, "type").value_or("text"),
                                                        .sender = textField(*body, "sender")});
    if (!row) return JsonReply::failure(request, http::status::conflict, row.error().description());
    return done(request, HubPayloads::row(*row));
}

HttpResponse ControlApi::typing(const HttpRequest& request, const RequestTarget&) {
    const auto body = bodyOf(request);
    if (!body) return badBody(request);
    std::string problem;
    const auto uid = conversationOf(*body, problem);
    if (!uid) return JsonReply::failure(request, http::status::not_found, problem);
    const auto sent = hub_.sendAgentTyping(*uid);
    if (!sent) return JsonReply::failure(request, http::status::conflict, sent.error().description());
    return done(request, boost::json::string(*uid));
}

HttpResponse ControlApi::readReceipt(const HttpRequest& request, const RequestTarget&) {
    const auto body = bodyOf(request);
    if (!body) return badBody(request);
    std::string problem;
    const auto uid = conversationOf(*body, problem);
    if (!uid) return JsonReply::failure(request, http::status::not_found, problem);
    const auto read = hub_.sendAgentReadReceipts(*uid);
    if (!read) return JsonReply::failure(request, http::status::conflict, read.error().description());
    boost::json::array ids;
    for (const auto& row : *read) ids.push_back(row.id);
    return done(request, std::move(ids));
}

HttpResponse ControlApi::resolve(const HttpRequest& request, const RequestTarget&) {
    const auto body = bodyOf(request);
    if (!body) return badBody(request);
    std::string problem;
    const auto uid = conversationOf(*body, problem);
    if (!uid) return JsonReply::failure(request, http::status::not_found, problem);
    const auto row = hub_.resolveConversation(*uid);
    if (!row) return JsonReply::failure(request, http::status::conflict, row.error().description());
    return done(request, HubPayloads::row(*row));
}

HttpResponse ControlApi::forceLogout(const HttpRequest& request, const RequestTarget&) {
    const auto body = bodyOf(request);
    if (!body) return badBody(request);
    const auto message = textField(*body, "message").value_or("You have been logged out.");
    return done(request, static_cast<std::int64_t>(hub_.forceLogout(message)));
}

HttpResponse ControlApi::dropConnections(const HttpRequest& request, const RequestTarget&) {
    return done(request, static_cast<std::int64_t>(hub_.dropConnections()));
}

HttpResponse ControlApi::agent(const HttpRequest& request, const RequestTarget&) {
    const auto body = bodyOf(request);
    if (!body) return badBody(request);
    const auto* enabled = body->if_contains("enabled");
    if (!enabled || !enabled->is_bool()) {
        return JsonReply::failure(request, http::status::bad_request, "\"enabled\" must be true or false");
    }
    hub_.agent().setEnabled(enabled->as_bool());
    return done(request, enabled->as_bool());
}

// {"down": true | false}; the result is the number of connections cut.
HttpResponse ControlApi::hubOutage(const HttpRequest& request, const RequestTarget&) {
    const auto body = bodyOf(request);
    if (!body) return badBody(request);
    const auto* down = body->if_contains("down");
    if (!down || !down->is_bool()) {
        return JsonReply::failure(request, http::status::bad_request, "\"down\" must be true or false");
    }
    return done(request, static_cast<std::int64_t>(hub_.setOutage(down->as_bool())));
}

// {"answer": "stored" | "refused" | "unsuccessful" | "lastLeftOut" | "noVerdict", "status": 400..599 for "refused"}
HttpResponse ControlApi::uploads(const HttpRequest& request, const RequestTarget&) {
    using Kind = ChatState::UploadAnswer::Kind;
    static const std::pair<std::string_view, Kind> kinds[] = {{"stored", Kind::stored},
                                                             {"refused", Kind::refused},
                                                             {"unsuccessful", Kind::unsuccessful},
                                                             {"lastLeftOut", Kind::lastLeftOut},
                                                             {"noVerdict", Kind::noVerdict}};
    const auto body = bodyOf(request);
    if (!body) return badBody(request);
    const auto name = textField(*body, "answer");
    const auto* kind = std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& k) { return k.first == name; });
    if (!name || kind == std::end(kinds)) {
        return JsonReply::failure(request, http::status::bad_request,
                                  "\"answer\" must be stored, refused, unsuccessful, lastLeftOut or noVerdict");
    }
    ChatState::UploadAnswer answer{.kind = kind->second};
    if (const auto* status = body->if_contains("status")) {
        if (!status->is_int64() || status->as_int64() < 400 || status->as_int64() > 599) {
            return JsonReply::failure(request, http::status::bad_request, "\"status\" must be from 400 to 599");
        }
        answer.status = static_cast<unsigned>(status->as_int64());
    }
    state_.setUploadAnswer(answer);
    return done(request, boost::json::string(*name));
}

HttpResponse ControlApi::status(const HttpRequest& request, const RequestTarget&) {
    boost::json::object result;
    result["hubConnections"] = static_cast<std::int64_t>(hub_.connectionCount());
    result["agentEnabled"] = hub_.agent().enabled();
    result["hubOutage"] = hub_.inOutage();
    if (const auto latest = hub_.latestConversationUid()) result["latestConversationUid"] = *latest;
    // The bounded tables, so that a demo or a load test can watch them stay bounded.
    const auto sizes = state_.sizes();
    result["tokens"] = static_cast<std::int64_t>(sizes.tokens);
    result["customers"] = static_cast<std::int64_t>(sizes.customers);
    result["storedFiles"] = static_cast<std::int64_t>(sizes.files);
    result["storedFileBytes"] = static_cast<std::int64_t>(sizes.fileBytes);
    result["typingEntries"] = static_cast<std::int64_t>(hub_.typingEntries());
    result["pendingNegotiations"] = static_cast<std::int64_t>(hub_.pendingNegotiations());
    return done(request, std::move(result));
}

} // namespace zorvane::chatserver
