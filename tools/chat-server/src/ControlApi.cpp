/*
 * Serves the /control routes that tests and demos use to drive the chat server from outside: they
 * send agent messages, typing and read receipts, resolve conversations and switch faults on and
 * off. install binds each route to a member function. Every POST handler first runs checkedBody,
 * which refuses unknown or mistyped keys with 400, then reads its keys and acts through hub_,
 * state_ or router_. Routes that act in a conversation find it with conversationOf, which falls
 * back to the latest conversation when none is named. Each success goes out through done as a JSON
 * envelope with a "result", and each failure through JsonReply::failure with a status and a line
 * of text.
 */
#include "ControlApi.h"

#include "HubPayloads.h"
#include "HugePicture.h"
#include "JsonReply.h"

#include "platform/json/Json.h"

#include <boost/json/serialize.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <utility>

namespace zorvane::chatserver {

namespace http = boost::beast::http;

namespace {

// The request's JSON object; an empty body counts as {}.
std::optional<boost::json::object> bodyOf(const HttpRequest& request) {
    // An empty body is taken as an object with no keys, so routes whose keys are all optional,
    // such as /control/drop-connections, can be called with no body at all.
    if (request.body().empty()) return boost::json::object();
    auto parsed = json::parse(request.body());
    // Malformed JSON and JSON that is not an object, such as an array or a number, both give
    // nullopt, which checkedBody turns into a 400.
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed->as_object();
}

// What a key of a control request's body holds.
enum class Holds { text, wholeNumber, flag, textOrNull, wholeNumberOrNull };

// One key a route accepts: its name and the kind of value it must hold.
struct Key {
    std::string_view name;
    Holds holds;
};

// The keys that name a conversation, which every route acting in one takes.
constexpr Key conversationKeys[] = {
    {"conversationUid", Holds::text}, {"customerId", Holds::wholeNumber}, {"email", Holds::text}};

// Checks only the JSON kind, not the range; each route checks ranges itself. A whole number must
// be held as int64, so a value parsed as a double, such as 5.0, is refused.
bool holds(const boost::json::value& value, Holds kind) {
    switch (kind) {
    case Holds::text: return value.is_string();
    case Holds::wholeNumber: return value.is_int64();
    case Holds::flag: return value.is_bool();
    case Holds::textOrNull: return value.is_string() || value.is_null();
    case Holds::wholeNumberOrNull: return value.is_int64() || value.is_null();
    }
    // Reached only for a value outside the enumeration, which matches nothing.
    return false;
}

// The words that name each kind in a 400 message, as in "bytes" must be a whole number.
std::string_view kindWords(Holds kind) {
    switch (kind) {
    case Holds::text: return "a string";
    case Holds::wholeNumber: return "a whole number";
    case Holds::flag: return "true or false";
    case Holds::textOrNull: return "a string or null";
    case Holds::wholeNumberOrNull: return "a whole number or null";
    }
    return {};
}

// A request's body as its route reads it, or the answer that refuses it.
struct CheckedBody {
    // Exactly one of the two is set: the object when every key passed, the refusal otherwise.
    std::optional<boost::json::object> object;
    std::optional<HttpResponse> refusal;
};

// The body, checked against the keys its route takes: a key it does not take and a value of the wrong kind are
// refused with 400 naming each, since a misspelled or mistyped key would otherwise go unread (and a conversation
// meant by it be taken for the latest one).
CheckedBody checkedBody(const HttpRequest& request, std::vector<Key> keys) {
    auto body = bodyOf(request);
    if (!body) {
        return {.refusal = JsonReply::failure(request, http::status::bad_request, "The body must be a JSON object")};
    }
    std::vector<std::string> unknown, mistyped;
    // Each key of the body is looked up by name among the route's keys. A key the route takes may
    // still be absent; checking for that is left to the route.
    for (const auto& field : *body) {
        const auto key = std::find_if(keys.begin(), keys.end(), [&](const Key& k) { return k.name == field.key(); });
        // The unknown key is written as a JSON string, so quotes and control characters in it come
        // out escaped in the message rather than raw.
        if (key == keys.end()) unknown.push_back(boost::json::serialize(boost::json::string(field.key())));
        else if (!holds(field.value(), key->holds))
            mistyped.push_back("\"" + std::string(key->name) + "\" must be " + std::string(kindWords(key->holds)));
    }
    // The usual case: nothing is wrong and the parsed object goes on to the route.
    if (unknown.empty() && mistyped.empty()) return {.object = std::move(body)};
    // Puts the separator before every part but the first: {"a", "b"} joined with ", " gives a, b.
    const auto joined = [](const std::vector<std::string>& parts, std::string_view between) {
        std::string text;
        for (const auto& part : parts) text += (text.empty() ? "" : std::string(between)) + part;
        return text;
    };
    std::vector<std::string> problems;
    // For example, {"conversationUID": "x", "bytes": "7"} sent to /control/agent-message gives
    // Unknown key "conversationUID" (this route takes "conversationUid", "customerId", ...);
    // "bytes" must be a whole number.
    if (!unknown.empty()) {
        std::vector<std::string> taken;
        for (const auto& key : keys) taken.push_back("\"" + std::string(key.name) + "\"");
        // A route with no keys, such as /control/drop-connections, says that it takes none.
        problems.push_back((unknown.size() == 1 ? "Unknown key " : "Unknown keys ") + joined(unknown, ", ") +
                           " (this route takes " + (taken.empty() ? "none" : joined(taken, ", ")) + ")");
    }
    // Unknown keys come first, then each mistyped key in body order, all joined by "; " into one
    // 400 line.
    problems.insert(problems.end(), mistyped.begin(), mistyped.end());
    return {.refusal = JsonReply::failure(request, http::status::bad_request, joined(problems, "; "))};
}

// The keys of a route that acts in a conversation: its name, and `more`.
std::vector<Key> withConversation(std::initializer_list<Key> more = {}) {
    // The three conversation keys come first, then the route's own.
    std::vector<Key> keys(std::begin(conversationKeys), std::end(conversationKeys));
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

// Absent and non-string values both give nullopt, so a caller cannot tell them apart; checkedBody
// has already refused the mistyped case.
std::optional<std::string> textField(const boost::json::object& body, std::string_view key) {
    const auto* value = body.if_contains(key);
    if (!value || !value->is_string()) return std::nullopt;
    return std::string(value->as_string());
}

// The largest agent message a control request may ask for: past the widget's reply limit, within reason.
constexpr std::int64_t maximumAgentMessageBytes = 256ll * 1024 * 1024;

// Every success has this shape: the envelope with true and "Success", plus the route's value under
// "result", sent with 200.
HttpResponse done(const HttpRequest& request, boost::json::value result) {
    auto body = JsonReply::envelope(true, "Success");
    body["result"] = std::move(result);
    return JsonReply::make(request, http::status::ok, body);
}

// A switch's route: {"on": true | false} is handed to `set`.
HttpResponse onOff(const HttpRequest& request, const std::function<void(bool)>& set) {
    auto checked = checkedBody(request, {{"on", Holds::flag}});
    if (!checked.object) return std::move(*checked.refusal);
    const auto& body = checked.object;
    const auto* on = body->if_contains("on");
    // checkedBody lets an absent key through, so this check catches a body without "on"; a
    // non-bool value cannot reach this point.
    if (!on || !on->is_bool()) {
        return JsonReply::failure(request, http::status::bad_request, "\"on\" must be true or false");
    }
    set(on->as_bool());
    // The result echoes the new setting.
    return done(request, on->as_bool());
}

// A hold switch's route: {"path": "/api/...", "held": true | false} holds the path with `hold`, or releases
// it with `release`, whose count is the result. Control routes cannot be held.
HttpResponse holdSwitch(const HttpRequest& request, const std::function<void(std::string)>& hold,
                        const std::function<std::size_t(std::string_view)>& release) {
    auto checked = checkedBody(request, {{"path", Holds::text}, {"held", Holds::flag}});
    if (!checked.object) return std::move(*checked.refusal);
    const auto& body = checked.object;
    const auto path = textField(*body, "path");
    const auto* held = body->if_contains("held");
    // The path must start with "/", must not start with "/control", and must not be a prefix of
    // "/control". So "/" and "/con" are refused as well, and no held path can take in the control
    // routes themselves.
    if (!path || !path->starts_with("/") || path->starts_with("/control") ||
        std::string_view("/control").starts_with(*path) || !held || !held->is_bool()) {
        return JsonReply::failure(request, http::status::bad_request,
                                  "\"path\" must be a path outside /control and \"held\" be true or false");
    }
    // Holding answers 0; only a release reports a count, the one `release` returns.
    if (held->as_bool()) {
        hold(*path);
        return done(request, 0);
    }
    return done(request, static_cast<std::int64_t>(release(*path)));
}

} // namespace

void ControlApi::install(Router& router) {
    using Access = Router::Access;
    // Turns a member function pointer into a router handler that captures this. The router's
    // handlers therefore call into this ControlApi, which must outlive their use.
    auto bind = [this](auto method) {
        return [this, method](const HttpRequest& request, const RequestTarget& target) {
            return (this->*method)(request, target);
        };
    };
    // Every control route is open, needing no access token. All of them act on POST except the two
    // reads, /control/status and /control/read-receipts, which take GET.
    router.add(http::verb::post, "/control/agent-message", Access::open, bind(&ControlApi::agentMessage));
    router.add(http::verb::post, "/control/typing", Access::open, bind(&ControlApi::typing));
    router.add(http::verb::post, "/control/read-receipt", Access::open, bind(&ControlApi::readReceipt));
    router.add(http::verb::post, "/control/resolve", Access::open, bind(&ControlApi::resolve));
    router.add(http::verb::post, "/control/force-logout", Access::open, bind(&ControlApi::forceLogout));
    router.add(http::verb::post, "/control/drop-connections", Access::open, bind(&ControlApi::dropConnections));
    router.add(http::verb::post, "/control/agent", Access::open, bind(&ControlApi::agent));
    router.add(http::verb::post, "/control/hub-outage", Access::open, bind(&ControlApi::hubOutage));
    router.add(http::verb::post, "/control/uploads", Access::open, bind(&ControlApi::uploads));
    router.add(http::verb::post, "/control/ignore-feedback", Access::open, bind(&ControlApi::ignoreFeedback));
    router.add(http::verb::post, "/control/refuse-texts", Access::open, bind(&ControlApi::refuseTexts));
    router.add(http::verb::post, "/control/bulk-leave-out", Access::open, bind(&ControlApi::bulkLeaveOut));
    router.add(http::verb::post, "/control/ignore-texts", Access::open, bind(&ControlApi::ignoreTexts));
    router.add(http::verb::post, "/control/hold", Access::open, bind(&ControlApi::hold));
    router.add(http::verb::post, "/control/hold-requests", Access::open, bind(&ControlApi::holdRequests));
    router.add(http::verb::post, "/control/hold-replies", Access::open, bind(&ControlApi::holdReplies));
    router.add(http::verb::get, "/control/status", Access::open, bind(&ControlApi::status));
    router.add(http::verb::get, "/control/read-receipts", Access::open, bind(&ControlApi::readReceipts));
    router.add(http::verb::post, "/control/close-after-handshake", Access::open,
               bind(&ControlApi::closeAfterHandshake));
    router.add(http::verb::post, "/control/bad-frame-after-sync", Access::open, bind(&ControlApi::badFrameAfterSync));
    router.add(http::verb::post, "/control/refuse-negotiations", Access::open, bind(&ControlApi::refuseNegotiations));
    router.add(http::verb::post, "/control/huge-picture", Access::open, bind(&ControlApi::hugePicture));
}

// Tries the keys in a fixed order and stops at the first one present: conversationUid, then
// customerId, then email, then the latest conversation. A key that is given but matches nothing
// fails with `problem` set and does not fall through, so a mistyped id never lands in the latest
// conversation.
std::optional<std::string> ControlApi::conversationOf(const boost::json::object& body, std::string& problem) const {
    if (const auto uid = textField(body, "conversationUid")) {
        if (state_.findByConversationUid(*uid)) return uid;
        problem = "No such conversation";
        return std::nullopt;
    }
    // is_int64 repeats checkedBody's kind check; a customerId held as anything else is skipped
    // here.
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
    // Reached only when no key is given; fails while no customer has written yet.
    if (auto latest = hub_.latestConversationUid()) return latest;
    problem = "No customer has written yet; name a conversation";
    return std::nullopt;
}

HttpResponse ControlApi::agentMessage(const HttpRequest& request, const RequestTarget&) {
    // Besides the conversation keys: content is required, bytes pads it, type and sender describe
    // the message, and withoutId is a flag passed through to the hub.
    auto checked = checkedBody(request, withConversation({{"content", Holds::text},
                                                          {"bytes", Holds::wholeNumber},
                                                          {"withoutId", Holds::flag},
                                                          {"type", Holds::text},
                                                          {"sender", Holds::text}}));
    if (!checked.object) return std::move(*checked.refusal);
    const auto& body = checked.object;
    std::string problem;
    const auto uid = conversationOf(*body, problem);
    // Every conversation problem, an unknown one or none at all, answers 404 with the text
    // conversationOf set.
    if (!uid) return JsonReply::failure(request, http::status::not_found, problem);
    auto content = textField(*body, "content");
    // An empty content is refused too, which also keeps the padding loop below from running
    // forever.
    if (!content || content->empty()) {
        return JsonReply::failure(request, http::status::bad_request, "\"content\" is required");
    }
    // "bytes": the content repeated to that length, for a message larger than a control request may be.
    if (const auto* bytes = body->if_contains("bytes")) {
        // Allowed range: 1 to 268435456 bytes, that is 256 MiB.
        if (!bytes->is_int64() || bytes->as_int64() < 1 || bytes->as_int64() > maximumAgentMessageBytes) {
            return JsonReply::failure(request, http::status::bad_request,
                                      "\"bytes\" must be from 1 to " + std::to_string(maximumAgentMessageBytes));
        }
        // Repeats content and cuts the last copy short: "abc" with bytes 7 gives "abcabca", and
        // with bytes 2 gives "ab". append clips its count to the content's length, so each round
        // adds at most one copy.
        const auto length = static_cast<std::size_t>(bytes->as_int64());
        std::string padded;
        // Reserving the whole length first keeps the string from regrowing on large byte counts.
        padded.reserve(length);
        while (padded.size() < length) padded.append(*content, 0, length - padded.size());
        content = std::move(padded);
    }
    const auto* withoutId = body->if_contains("withoutId");
    // If present, the value is already a flag because checkedBody checked it; this line only
    // repeats that rule.
    if (withoutId && !withoutId->is_bool()) {
        return JsonReply::failure(request, http::status::bad_request, "\"withoutId\" must be true or false");
    }
    // type defaults to "text"; sender stays absent unless the body gives it.
    const auto row = hub_.sendAgentMessage(AgentMessage{.conversationUid = *uid,
                                                        .content = std::move(*content),
                                                        .type = textField(*body, "type").value_or("text"),
                                                        .sender = textField(*body, "sender"),
                                                        .withoutId = withoutId && withoutId->as_bool()});
    // A refusal from the hub answers 409 with its description; on success the result is the new
    // message's row.
    if (!row) return JsonReply::failure(request, http::status::conflict, row.error().description());
    return done(request, HubPayloads::row(*row));
}

HttpResponse ControlApi::typing(const HttpRequest& request, const RequestTarget&) {
    auto checked = checkedBody(request, withConversation());
    if (!checked.object) return std::move(*checked.refusal);
    const auto& body = checked.object;
    std::string problem;
    const auto uid = conversationOf(*body, problem);
    if (!uid) return JsonReply::failure(request, http::status::not_found, problem);
    const auto sent = hub_.sendAgentTyping(*uid);
    if (!sent) return JsonReply::failure(request, http::status::conflict, sent.error().description());
    // The result is the uid of the conversation acted in, which shows which one was picked when
    // none was named.
    return done(request, boost::json::string(*uid));
}

HttpResponse ControlApi::readReceipt(const HttpRequest& request, const RequestTarget&) {
    auto checked = checkedBody(request, withConversation());
    if (!checked.object) return std::move(*checked.refusal);
    const auto& body = checked.object;
    std::string problem;
    const auto uid = conversationOf(*body, problem);
    if (!uid) return JsonReply::failure(request, http::status::not_found, problem);
    const auto read = hub_.sendAgentReadReceipts(*uid);
    if (!read) return JsonReply::failure(request, http::status::conflict, read.error().description());
    boost::json::array ids;
    // The result lists the id of each row that the hub returns for the receipts it sent.
    for (const auto& row : *read) ids.push_back(row.id);
    return done(request, std::move(ids));
}

HttpResponse ControlApi::resolve(const HttpRequest& request, const RequestTarget&) {
    auto checked = checkedBody(request, withConversation());
    if (!checked.object) return std::move(*checked.refusal);
    const auto& body = checked.object;
    std::string problem;
    const auto uid = conversationOf(*body, problem);
    if (!uid) return JsonReply::failure(request, http::status::not_found, problem);
    const auto row = hub_.resolveConversation(*uid);
    if (!row) return JsonReply::failure(request, http::status::conflict, row.error().description());
    // The result is the conversation's row as the hub returns it after resolving.
    return done(request, HubPayloads::row(*row));
}

HttpResponse ControlApi::forceLogout(const HttpRequest& request, const RequestTarget&) {
    auto checked = checkedBody(request, {{"message", Holds::text}});
    if (!checked.object) return std::move(*checked.refusal);
    const auto& body = checked.object;
    // message is optional; without it, a fixed text is sent. The result is the count that
    // hub_.forceLogout returns.
    const auto message = textField(*body, "message").value_or("You have been logged out.");
    return done(request, static_cast<std::int64_t>(hub_.forceLogout(message)));
}

HttpResponse ControlApi::dropConnections(const HttpRequest& request, const RequestTarget&) {
    // Takes no keys: an empty body or {} passes, and any key is refused.
    if (auto checked = checkedBody(request, {}); !checked.object) return std::move(*checked.refusal);
    return done(request, static_cast<std::int64_t>(hub_.dropConnections()));
}

HttpResponse ControlApi::agent(const HttpRequest& request, const RequestTarget&) {
    auto checked = checkedBody(request, {{"enabled", Holds::flag}});
    if (!checked.object) return std::move(*checked.refusal);
    const auto& body = checked.object;
    const auto* enabled = body->if_contains("enabled");
    if (!enabled || !enabled->is_bool()) {
        return JsonReply::failure(request, http::status::bad_request, "\"enabled\" must be true or false");
    }
    // Only switches the agent on or off; the result echoes the setting.
    hub_.agent().setEnabled(enabled->as_bool());
    return done(request, enabled->as_bool());
}

// {"down": true | false}; the result is the number of connections cut.
HttpResponse ControlApi::hubOutage(const HttpRequest& request, const RequestTarget&) {
    auto checked = checkedBody(request, {{"down", Holds::flag}});
    if (!checked.object) return std::move(*checked.refusal);
    const auto& body = checked.object;
    const auto* down = body->if_contains("down");
    if (!down || !down->is_bool()) {
        return JsonReply::failure(request, http::status::bad_request, "\"down\" must be true or false");
    }
    // The count from setOutage becomes the result.
    return done(request, static_cast<std::int64_t>(hub_.setOutage(down->as_bool())));
}

// {"answer": "stored" | "refused" | "unsuccessful" | "lastLeftOut" | "noVerdict", "status": 400..599 for "refused"}
HttpResponse ControlApi::uploads(const HttpRequest& request, const RequestTarget&) {
    using Kind = ChatState::UploadAnswer::Kind;
    // Maps each accepted answer name to its kind; the list is searched in order by name.
    static const std::pair<std::string_view, Kind> kinds[] = {{"stored", Kind::stored},
                                                             {"refused", Kind::refused},
                                                             {"unsuccessful", Kind::unsuccessful},
                                                             {"lastLeftOut", Kind::lastLeftOut},
                                                             {"noVerdict", Kind::noVerdict}};
    auto checked = checkedBody(request, {{"answer", Holds::text}, {"status", Holds::wholeNumber}});
    if (!checked.object) return std::move(*checked.refusal);
    const auto& body = checked.object;
    const auto name = textField(*body, "answer");
    // name is an optional, and comparing an entry with an empty optional matches nothing. So a
    // missing answer and an unknown one both reach the 400 below.
    const auto* kind = std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& k) { return k.first == name; });
    if (!name || kind == std::end(kinds)) {
        return JsonReply::failure(request, http::status::bad_request,
                                  "\"answer\" must be stored, refused, unsuccessful, lastLeftOut or noVerdict");
    }
    ChatState::UploadAnswer answer{.kind = kind->second};
    // status is set only when the body gives it, and then whatever the kind is; it must be an HTTP
    // error code from 400 to 599.
    if (const auto* status = body->if_contains("status")) {
        if (!status->is_int64() || status->as_int64() < 400 || status->as_int64() > 599) {
            return JsonReply::failure(request, http::status::bad_request, "\"status\" must be from 400 to 599");
        }
        answer.status = static_cast<unsigned>(status->as_int64());
    }
    // The answer is stored in state_; the result echoes the answer's name.
    state_.setUploadAnswer(answer);
    return done(request, boost::json::string(*name));
}

// {"ignore": true | false}: while on, every "ConversationFeedback" is taken and forgotten.
HttpResponse ControlApi::ignoreFeedback(const HttpRequest& request, const RequestTarget&) {
    auto checked = checkedBody(request, {{"ignore", Holds::flag}});
    if (!checked.object) return std::move(*checked.refusal);
    const auto& body = checked.object;
    const auto* ignore = body->if_contains("ignore");
    if (!ignore || !ignore->is_bool()) {
        return JsonReply::failure(request, http::status::bad_request, "\"ignore\" must be true or false");
    }
    // The setting goes to state_, and the result echoes it.
    state_.setIgnoresFeedback(ignore->as_bool());
    return done(request, ignore->as_bool());
}

// {"code": "101" | "102" | null}: new texts are refused with the code; null takes them again.
HttpResponse ControlApi::refuseTexts(const HttpRequest& request, const RequestTarget&) {
    auto checked = checkedBody(request, {{"code", Holds::textOrNull}});
    if (!checked.object) return std::move(*checked.refusal);
    const auto& body = checked.object;
    const auto* code = body->if_contains("code");
    // An absent key clears the setting just as null does, so a body of {} also turns refusal off.
    if (!code || code->is_null()) {
        state_.messageFaults().refuseTexts(std::nullopt);
        return done(request, nullptr);
    }
    // Only the two codes are accepted; the result echoes the code that was set.
    if (!code->is_string() || (code->as_string() != "101" && code->as_string() != "102")) {
        return JsonReply::failure(request, http::status::bad_request, "\"code\" must be \"101\", \"102\" or null");
    }
    state_.messageFaults().refuseTexts(std::string(code->as_string()));
    return done(request, *code);
}

// {"on": true | false}: the texts of a bulk send are left out of its reply and not kept.
HttpResponse ControlApi::bulkLeaveOut(const HttpRequest& request, const RequestTarget&) {
    // This route and ignore-texts both go through onOff, so their body is {"on": bool} and their
    // result echoes it.
    return onOff(request, [this](bool on) { state_.messageFaults().leaveTextsOutOfBulk(on); });
}

// {"on": true | false}: texts are never answered nor kept, whether sent alone or in bulk.
HttpResponse ControlApi::ignoreTexts(const HttpRequest& request, const RequestTarget&) {
    return onOff(request, [this](bool on) { state_.messageFaults().ignoreTexts(on); });
}

// {"method": "<hub method>", "held": true | false}: calls of the method wait in flight until it is released;
// the result of a release is the number of calls it let go.
HttpResponse ControlApi::hold(const HttpRequest& request, const RequestTarget&) {
    auto checked = checkedBody(request, {{"method", Holds::text}, {"held", Holds::flag}});
    if (!checked.object) return std::move(*checked.refusal);
    const auto& body = checked.object;
    const auto method = textField(*body, "method");
    const auto* held = body->if_contains("held");
    // An empty method name is refused, as is a missing one.
    if (!method || method->empty() || !held || !held->is_bool()) {
        return JsonReply::failure(request, http::status::bad_request,
                                  "\"method\" must name a hub method and \"held\" be true or false");
    }
    if (held->as_bool()) {
        // The hold is recorded in state_'s message faults, while the release goes through hub_,
        // and the number of calls it released is the result.
        state_.messageFaults().hold(*method);
        return done(request, 0);
    }
    return done(request, static_cast<std::int64_t>(hub_.releaseHeld(*method)));
}

// {"path": "/api/...", "held": true | false}: REST requests under the path wait unanswered until it is
// released; the result of a release is the number of requests it let go. Control routes cannot be held.
HttpResponse ControlApi::holdRequests(const HttpRequest& request, const RequestTarget&) {
    // The router holds and releases the path; holdSwitch decides which paths are accepted.
    return holdSwitch(request, [this](std::string path) { router_.holdPath(std::move(path)); },
                      [this](std::string_view path) { return router_.releasePath(path); });
}

// {"path": "/api/...", "held": true | false}: REST requests under the path are acted on and answered at once,
// and the answers wait unsent until it is released; the result of a release is the number of answers sent.
HttpResponse ControlApi::holdReplies(const HttpRequest& request, const RequestTarget&) {
    // Unlike holdRequests, the request is acted on at once and only its answer waits.
    return holdSwitch(request, [this](std::string path) { router_.holdRepliesOf(std::move(path)); },
                      [this](std::string_view path) { return router_.releaseRepliesOf(path); });
}

HttpResponse ControlApi::status(const HttpRequest& request, const RequestTarget&) {
    boost::json::object result;
    result["hubConnections"] = static_cast<std::int64_t>(hub_.connectionCount());
    result["agentEnabled"] = hub_.agent().enabled();
    result["hubOutage"] = hub_.inOutage();
    // latestConversationUid is left out, not set to null, while no customer has written.
    if (const auto latest = hub_.latestConversationUid()) result["latestConversationUid"] = *latest;
    // The bounded tables, so that a demo or a load test can watch them stay bounded.
    const auto sizes = state_.sizes();
    result["tokens"] = static_cast<std::int64_t>(sizes.tokens);
    result["customers"] = static_cast<std::int64_t>(sizes.customers);
    result["storedFiles"] = static_cast<std::int64_t>(sizes.files);
    result["storedFileBytes"] = static_cast<std::int64_t>(sizes.fileBytes);
    result["typingEntries"] = static_cast<std::int64_t>(hub_.typingEntries());
    result["pendingNegotiations"] = static_cast<std::int64_t>(hub_.pendingNegotiations());
    // The number of hub handshakes completed since the server started, for tests that count how
    // often a client came back.
    result["hubHandshakes"] = static_cast<std::int64_t>(hub_.connectionFaults().handshakes());
    boost::json::object requests;
    // One entry for each path the router has counted.
    for (const auto& [path, count] : router_.requestCounts()) requests[path] = static_cast<std::int64_t>(count);
    result["requests"] = std::move(requests);
    return done(request, std::move(result));
}

// The read receipts the customers' widgets sent: {"<message id>": count}.
HttpResponse ControlApi::readReceipts(const HttpRequest& request, const RequestTarget&) {
    boost::json::object counts;
    // Message ids become strings because JSON object keys must be strings: id 42 taken twice gives
    // {"42": 2}.
    for (const auto& [id, count] : state_.receiptsTaken()) counts[std::to_string(id)] = static_cast<std::int64_t>(count);
    return done(request, std::move(counts));
}

// {"ms": N | null}: every hub connection is dropped N ms after its handshake; null turns it off.
HttpResponse ControlApi::closeAfterHandshake(const HttpRequest& request, const RequestTarget&) {
    auto checked = checkedBody(request, {{"ms", Holds::wholeNumberOrNull}});
    if (!checked.object) return std::move(*checked.refusal);
    const auto& body = checked.object;
    const auto* ms = body->if_contains("ms");
    // As with refuse-texts, an absent "ms" turns the fault off just as null does.
    if (!ms || ms->is_null()) {
        hub_.connectionFaults().closeAfterHandshake(std::nullopt);
        return done(request, nullptr);
    }
    // Allowed range: 0 to 3,600,000 ms, which is one hour; 0 asks for each connection to be
    // dropped with no delay after its handshake.
    if (!ms->is_int64() || ms->as_int64() < 0 || ms->as_int64() > 3'600'000) {
        return JsonReply::failure(request, http::status::bad_request, "\"ms\" must be 0 to 3600000 or null");
    }
    hub_.connectionFaults().closeAfterHandshake(std::chrono::milliseconds(ms->as_int64()));
    return done(request, *ms);
}

// {"on": true | false}: a bad frame follows every sync reply.
HttpResponse ControlApi::badFrameAfterSync(const HttpRequest& request, const RequestTarget&) {
    return onOff(request, [this](bool on) { hub_.connectionFaults().sendBadFrameAfterSync(on); });
}

// {"on": true | false}: every negotiation is refused with 401 while tokens are still issued.
HttpResponse ControlApi::refuseNegotiations(const HttpRequest& request, const RequestTarget&) {
    return onOff(request, [this](bool on) { hub_.connectionFaults().refuseNegotiations(on); });
}

// {"width": W, "height": H} (8192 x 4882 unless given): the agent sends a PNG of those dimensions, a small
// file that decodes to a huge picture. The result is the message's row.
HttpResponse ControlApi::hugePicture(const HttpRequest& request, const RequestTarget&) {
    auto checked =
        checkedBody(request, withConversation({{"width", Holds::wholeNumber}, {"height", Holds::wholeNumber}}));
    if (!checked.object) return std::move(*checked.refusal);
    const auto& body = checked.object;
    std::string problem;
    const auto uid = conversationOf(*body, problem);
    if (!uid) return JsonReply::failure(request, http::status::not_found, problem);
    // An absent dimension takes its fallback. A given one must be a whole number from 1 to 16384;
    // otherwise the result is nullopt, which leads to a 400.
    auto dimension = [&](std::string_view key, std::int64_t fallback) -> std::optional<std::uint32_t> {
        const auto* value = body->if_contains(key);
        if (!value) return static_cast<std::uint32_t>(fallback);
        if (!value->is_int64() || value->as_int64() < 1 || value->as_int64() > 16384) return std::nullopt;
        return static_cast<std::uint32_t>(value->as_int64());
    };
    const auto width = dimension("width", 8192);
    const auto height = dimension("height", 4882);
    if (!width || !height) {
        return JsonReply::failure(request, http::status::bad_request, "\"width\" and \"height\" must be 1 to 16384");
    }
    auto png = hugePicturePng(*width, *height);
    // An empty PNG means that no picture was made, which is answered with 500.
    if (png.empty()) return JsonReply::failure(request, http::status::internal_server_error, "No picture was made");
    // For example, width 100 and height 50 give "huge-100x50.png", which is used as the content,
    // the original name and the file's document name.
    const std::string name = "huge-" + std::to_string(*width) + "x" + std::to_string(*height) + ".png";
    // The file is stored before the message is sent, so the message can name it by the stored name
    // that state_ returns; a storage failure answers 507.
    auto stored = state_.storeFiles({{.bytes = std::move(png), .contentType = "image/png", .originalName = name}});
    if (!stored) return JsonReply::failure(request, http::status::insufficient_storage, stored.error().description());
    // Sent as a "file" message that carries one png entry naming the stored file.
    const auto row = hub_.sendAgentMessage(AgentMessage{
        .conversationUid = *uid,
        .content = name,
        .type = "file",
        .files = {FileDataModel{.type = "png", .documentName = stored->front().storedName, .documentOriginalName = name}}});
    if (!row) return JsonReply::failure(request, http::status::conflict, row.error().description());
    return done(request, HubPayloads::row(*row));
}

} // namespace zorvane::chatserver
