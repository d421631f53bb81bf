/*
 * Serves the chat hub. A negotiate POST issues a connection id and token; a WebSocket upgrade on
 * the hub path then claims that id, reserves a slot in the connection registry and starts a
 * HubSession. Each session is listed in `opened_` from before its handshake and in `attached_`
 * once attached. `invoke` dispatches each invocation by its target name to one of the handlers,
 * which check the caller's access token against the customer through ChatState grants, store
 * messages, answer the caller and push records to every session of that customer. The state's
 * message switches and `connectionFaults_` can hold, refuse or alter calls; held calls wait in
 * `heldCalls_` until `releaseHeld` runs them. `mutex_` guards the session maps, held calls, typing
 * counts and latest conversation id, and sessions are always collected under it but sent to after
 * it is released.
 */
#include "ChatHub.h"

#include "HubPayloads.h"
#include "HubSession.h"
#include "JsonReply.h"

#include "platform/json/RecordCoder.h"
#include "records/NewChatMessage.h"
#include "records/ReadReceiptRequest.h"
#include "records/SendMessageModel.h"

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>

namespace zorvane::chatserver {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Both the negotiate route and the upgrade are registered under this path.
constexpr std::string_view hubPath = "/chatHub";

// The access token of a hub request: the bearer header, or "access_token" in the query, which is where
// clients that cannot set WebSocket headers put it.
std::string accessTokenOf(const HttpRequest& request, const RequestTarget& target) {
    // When the header and the query both carry a token, the header wins.
    const auto bearer = Router::bearerToken(request);
    if (!bearer.empty()) return std::string(bearer);
    return target.param("access_token").value_or("");
}

// A refusal written on a connection that asked for a WebSocket and does not get one.
void refuseUpgrade(beast::tcp_stream stream, const HttpRequest& request, http::status status, std::string body) {
    // The stream and the response share one heap object captured by the completion handler, so
    // both live until the asynchronous write has finished.
    struct Refusal {
        beast::tcp_stream stream;
        HttpResponse response;
    };
    auto refusal = std::make_shared<Refusal>(Refusal{std::move(stream), HttpResponse{status, request.version()}});
    refusal->response.set(http::field::server, "zorvane-chat-server");
    refusal->response.set(http::field::content_type, "text/plain; charset=utf-8");
    // The connection is closed after the refusal is written, whatever the client asked for.
    refusal->response.keep_alive(false);
    refusal->response.body() = std::move(body);
    refusal->response.prepare_payload();
    // A client that never reads the refusal holds the socket for five seconds at most.
    refusal->stream.expires_after(std::chrono::seconds(5));
    http::async_write(refusal->stream, refusal->response, [refusal](beast::error_code, std::size_t) {
        // Errors of the write and of the shutdown are ignored: the socket is closed either way.
        beast::error_code ignored;
        refusal->stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        refusal->stream.close();
    });
}

// `index` counts from zero and the message from one, so a missing first argument reads "argument 1
// is missing".
template <class T> Result<T> argumentAt(const boost::json::array& arguments, std::size_t index) {
    if (index >= arguments.size()) {
        return Result<T>::failure(ErrorKind::keyNotFound, "argument " + std::to_string(index + 1) + " is missing");
    }
    return json::decodeValue<T>(arguments[index]);
}

// An outcome that carries only the error text, which `invoke` reports to the caller.
ChatHub::Outcome failed(std::string text) { return ChatHub::Outcome{std::nullopt, std::move(text)}; }

// The acknowledgement code of a text that could not be stored.
constexpr std::string_view unsavedCode = "500";

std::string bindingError(std::string_view method, const Error& error) {
    return "Failed to invoke '" + std::string(method) + "': the arguments do not match (" + error.description() + ").";
}

// Wraps one argument as the only element of an invocation record for `target`.
std::string record(std::string_view target, boost::json::value argument) {
    boost::json::array arguments;
    arguments.push_back(std::move(argument));
    return HubMessage::invocationRecord(target, std::move(arguments));
}

// A message of nobody the server knows is refused at once, by its provisional id.
std::string unknownCustomerRefusal(const std::string& tempChatId) {
    return record("NewChatReceiver", HubPayloads::refusal("101", "The customer is not known: send an e-mail address "
                                                                 "or a customer id.", tempChatId));
}

// Treats an empty string as absent, so optional fields that the widget sends as "" are dropped.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return text;
}

// A customer message without a type is a text.
bool isText(const std::optional<std::string>& type) { return nonEmpty(type).value_or("text") == "text"; }

// An attachment exists only for type "file" with a non-empty document name. The name is kept as
// sent, while the other fields lose empty values.
std::vector<FileDataModel> attachmentOf(const std::optional<std::string>& type, const std::optional<std::string>& name,
                                        const std::optional<std::string>& originalName,
                                        const std::optional<std::string>& documentType,
                                        const std::optional<std::string>& caption) {
    if (!type || *type != "file" || !name || name->empty()) return {};
    return {FileDataModel{.type = nonEmpty(documentType),
                          .documentName = name,
                          .documentOriginalName = nonEmpty(originalName),
                          .caption = nonEmpty(caption)}};
}

// The widget's two message records ("NewChat" and "SendPrivateMessage") carry the same fields under the
// same names, save the topic, which only a new chat names.
template <class Message> CustomerMessage customerMessageOf(const Message& message, const std::string& conversationUid) {
    // The type defaults to "text" when absent or empty, and the attachment test below sees that
    // defaulted type.
    const auto type = nonEmpty(message.type).value_or("text");
    CustomerMessage out{.conversationUid = conversationUid,
                        .content = message.message.value_or(""),
                        .type = type,
                        .tempChatId = nonEmpty(message.tempChatId),
                        .caption = nonEmpty(message.caption),
                        .voiceDuration = message.voiceDuration.empty() ? std::nullopt
                                                                       : std::optional(message.voiceDuration),
                        .files = attachmentOf(type, message.documentName, message.documentOrignalname,
                                              message.documentType, message.caption)};
    // Resolved at compile time: only message records that have a `topicId` member copy it.
    if constexpr (requires { message.topicId; }) out.topicId = message.topicId;
    return out;
}

} // namespace

// The negotiation limits and the admission clock come from the configuration. `agent_` is given
// this hub, which it answers through.
ChatHub::ChatHub(ChatState& state, ConnectionRegistry& registry, const ServerConfig& config,
                 boost::asio::io_context& ioc)
    : state_(state), registry_(registry), config_(config), ioc_(ioc),
      negotiations_(config.hubMaxPendingNegotiations, config.hubMaxPendingPerToken, config.hubNegotiationLifetime,
                    config.hubNegotiationGrace, config.admissionClock),
      agent_(*this, config, ioc) {}

ChatHub::~ChatHub() = default;

void ChatHub::install(Router& router) {
    // Open at the router: the hub takes its token from the header or the query, and checks it itself.
    router.add(http::verb::post, std::string(hubPath) + "/negotiate", Router::Access::open,
               [this](const HttpRequest& request, const RequestTarget& target) { return negotiate(request, target); });
    // The upgrade handler takes ownership of the TCP stream and of the request.
    router.addUpgrade(std::string(hubPath), [this](beast::tcp_stream stream, HttpRequest request,
                                                   const std::string& address) {
        upgrade(std::move(stream), std::move(request), address);
    });
}

void ChatHub::shutdown() {
    // The agent is shut down before the held calls are dropped.
    agent_.shutdown();
    // Calls still held are never answered: the server is going away. They are let go after the lock, since
    // a held call may be the last owner of its session, whose destructor detaches under the same mutex.
    std::vector<HeldCall> dropped;
    {
        std::lock_guard lock(mutex_);
        // Swapped out under the lock. `dropped` is destroyed when the function returns, after the
        // lock has been released.
        dropped.swap(heldCalls_);
    }
}

HttpResponse ChatHub::negotiate(const HttpRequest& request, const RequestTarget& target) {
    // During an outage negotiation answers 503, while an upgrade with an id negotiated earlier
    // still goes through the checks below.
    if (outage_) return Router::emptyResponse(request, http::status::service_unavailable);
    // A refusal set on `connectionFaults_` answers exactly as a bad token does, with 401.
    if (connectionFaults_.refusesNegotiations() || !state_.acceptsToken(accessTokenOf(request, target))) {
        return Router::emptyResponse(request, http::status::unauthorized);
    }
    // A client asking for a later version is answered in version 1, the newest this server speaks.
    const bool version1 = target.param("negotiateVersion").value_or("0") != "0";
    const auto negotiated = negotiations_.issue(accessTokenOf(request, target));
    // Full of negotiations too young to give way: the client tries again later, as after an outage.
    if (negotiated.full) return Router::emptyResponse(request, http::status::service_unavailable);
    const auto& issued = negotiated.issued;
    // When no id could be issued, the reply is still 200, with only an error field in its body.
    if (!issued) return JsonReply::make(request, http::status::ok, boost::json::object{{"error", "no random source"}});

    boost::json::object body;
    if (version1) {
        body["negotiateVersion"] = 1;
        body["connectionId"] = issued->connectionId;
        body["connectionToken"] = issued->connectionToken;
    } else {
        // Version 0 knows no separate token: the id opens the connection.
        body["negotiateVersion"] = 0;
        // In version 0 the token itself is handed out as `connectionId`, so the "id" the client
        // later sends to upgrade is that token in both versions.
        body["connectionId"] = issued->connectionToken;
    }
    boost::json::array transports;
    transports.push_back(boost::json::object{{"transport", "WebSockets"},
                                             {"transferFormats", boost::json::array{"Text", "Binary"}}});
    body["availableTransports"] = std::move(transports);
    return JsonReply::make(request, http::status::ok, body);
}

void ChatHub::upgrade(beast::tcp_stream stream, HttpRequest request, const std::string& address) {
    const auto target = RequestTarget::parse(std::string_view(request.target().data(), request.target().size()));
    if (!target) return refuseUpgrade(std::move(stream), request, http::status::bad_request, "Bad request target");
    // The checks run in this order: target, token, id, claim, then registry slot. Each refusal
    // writes its own status and closes the connection.
    const auto token = accessTokenOf(request, *target);
    if (!state_.acceptsToken(token)) {
        return refuseUpgrade(std::move(stream), request, http::status::unauthorized, "");
    }
    const auto id = target->param("id").value_or("");
    if (id.empty()) {
        return refuseUpgrade(std::move(stream), request, http::status::bad_request,
                             "Connection ID required");
    }
    // An id that `negotiations_` does not hand over for this token is refused with 404.
    auto connectionId = negotiations_.claim(id, token);
    if (!connectionId) {
        return refuseUpgrade(std::move(stream), request, http::status::not_found, "No Connection with that ID");
    }
    const auto admission = registry_.reserve(ConnectionRegistry::Kind::hub, address, token);
    if (!admission.ticket) {
        using Refusal = ConnectionRegistry::Refusal;
        // A refusal for this client's own share (per token or per address) is 429; a refusal of
        // the whole budget is 503.
        const bool ownShare = admission.refusal == Refusal::tokenFull || admission.refusal == Refusal::addressFull;
        return refuseUpgrade(std::move(stream), request,
                             ownShare ? http::status::too_many_requests : http::status::service_unavailable,
                             ownShare ? "Too many hub connections for this client" : "Too many hub connections");
    }
    auto session = std::make_shared<HubSession>(std::move(stream), *this, registry_, config_, std::move(*connectionId),
                                                token);
    {
        // Known before its handshake, so that a drop meanwhile cuts it too instead of letting it join after.
        std::lock_guard lock(mutex_);
        // Entries of sessions that have ended are pruned on every upgrade, so `opened_` does not
        // grow with closed connections.
        std::erase_if(opened_, [](const auto& opened) { return opened.second.expired(); });
        opened_[session->connectionId()] = session;
    }
    session->start(std::move(request), *admission.ticket);
}

void ChatHub::attach(const std::shared_ptr<HubSession>& session) {
    std::lock_guard lock(mutex_);
    // A session starts attached with customer 0, which `sessions` treats as not yet joined.
    attached_[session->connectionId()] = Attached{session, 0};
}

void ChatHub::detach(const std::string& connectionId) {
    std::lock_guard lock(mutex_);
    attached_.erase(connectionId);
}

void ChatHub::bind(const HubSession& session, std::int64_t customerId, std::string_view conversationUid) {
    // A connection that has joined its customer gives way to newcomers, when the budget is full, only
    // once it has sent nothing but pings for a long while.
    if (customerId > 0 && session.ticket()) registry_.markActive(*session.ticket(), true);
    std::lock_guard lock(mutex_);
    // Only a positive id replaces the session's customer, so a later call with id 0 keeps an
    // earlier binding.
    if (const auto it = attached_.find(session.connectionId()); it != attached_.end() && customerId > 0) {
        it->second.customerId = customerId;
    }
    // One value for the whole hub: the last non-empty conversation bound by any session.
    if (!conversationUid.empty()) latestConversationUid_ = std::string(conversationUid);
}

// With no customer id, every live attached session is returned. With one, the result holds the
// sessions joined to that customer plus unjoined sessions whose token is bound to that customer's
// key.
std::vector<std::shared_ptr<HubSession>> ChatHub::sessions(std::optional<std::int64_t> customerId) const {
    std::vector<std::shared_ptr<HubSession>> out, unjoined;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, attached] : attached_) {
            // Only the sessions kept are locked: one locked and let go here may have become its last owner.
            auto* kept = !customerId || attached.customerId == *customerId ? &out
                         : attached.customerId == 0                        ? &unjoined
                                                                           : nullptr;
            if (!kept) continue;
            if (auto session = attached.session.lock()) kept->push_back(std::move(session));
        }
    }
    // Only an address binds a token, and the widget's history request (which names it) may come after its
    // join by customer id: a connection whose token is bound to the customer hears them all the same.
    const auto customer = customerId && !unjoined.empty() ? state_.findByCustomerId(*customerId) : std::nullopt;
    if (customer) {
        const auto key = ChatState::customerKey(customer->email);
        for (auto& session : unjoined) {
            if (state_.customerOfToken(session->accessToken()) == key) out.push_back(std::move(session));
        }
    }
    return out;
}

std::size_t ChatHub::pushToConversation(std::string_view conversationUid, std::string_view target,
                                        const boost::json::value& argument) {
    // An unknown conversation reaches nobody and returns 0.
    const auto ref = state_.findByConversationUid(conversationUid);
    if (!ref) return 0;
    // The record is serialized once, and the same text is sent to each session.
    const auto text = record(target, argument);
    const auto reached = sessions(ref->customerId);
    for (const auto& session : reached) session->send(text);
    // Returns how many sessions were sent the record, not how many received it.
    return reached.size();
}

// `released` is true when a held call runs again. It then skips both recording and holding, so it
// is neither counted twice nor held a second time.
ChatHub::Outcome ChatHub::invoke(HubSession& caller, const HubMessage& invocation, bool released) {
    using Method = Outcome (ChatHub::*)(HubSession&, const boost::json::array&);
    // Built once. The transparent comparator lets the lookup take the target string as it is.
    static const std::map<std::string, Method, std::less<>> methods = {
        {"NewChat", &ChatHub::newChat},
        {"SendPrivateMessage", &ChatHub::sendPrivateMessage},
        {"BulkNewChat", &ChatHub::bulkNewChat},
        {"SyncMessages", &ChatHub::syncMessages},
        {"ReadReceipt", &ChatHub::readReceipt},
        {"IndicateTyping", &ChatHub::indicateTyping},
        {"ConversationFeedback", &ChatHub::conversationFeedback},
        {"CustomerJoinedFromMobile", &ChatHub::customerJoined},
    };
    // Sends are recorded before any holding, so a held call is counted when it arrives.
    if (!released) recordSends(invocation);
    if (!released && state_.messageFaults().holds(invocation.target)) {
        std::lock_guard lock(mutex_);
        // The shared pointer keeps the caller's session alive while its call is held.
        heldCalls_.push_back(HeldCall{caller.shared_from_this(), invocation});
        return Outcome{.held = true};
    }
    const auto method = methods.find(invocation.target);
    // An unknown target becomes an error outcome, which is reported like any other error.
    Outcome outcome = method == methods.end()
                          ? failed("Unknown hub method '" + invocation.target + "'")
                          : (this->*(method->second))(caller, invocation.arguments);
    // A call nobody waits for has no completion to carry its error; the widget hears of it on "onError".
    if (outcome.error && !invocation.invocationId) caller.send(record("onError", HubPayloads::error(*outcome.error)));
    return outcome;
}

void ChatHub::recordSends(const HubMessage& invocation) {
    const bool bulk = invocation.target == "BulkNewChat";
    // Only the three message-carrying methods are recorded, each from its first argument alone.
    if (!bulk && invocation.target != "NewChat" && invocation.target != "SendPrivateMessage") return;
    if (invocation.arguments.empty()) return;
    const auto text = [](const boost::json::object& message, std::string_view key) {
        const auto* value = message.if_contains(key);
        // An absent or non-string field records as an empty view.
        return value && value->is_string() ? std::string_view(value->get_string()) : std::string_view();
    };
    const auto add = [&](const boost::json::value& value) {
        const auto* message = value.if_object();
        if (!message) return;
        auto conversationUid = text(*message, "conversationUId");
        // Both spellings of the conversation key are accepted, and "conversationUId" is preferred
        // when it is non-empty.
        if (conversationUid.empty()) conversationUid = text(*message, "conversationUid");
        state_.sendsReceived().add({.kind = SendsReceived::Entry::Kind::hub,
                                    .method = invocation.target,
                                    .tempChatId = SentText(text(*message, "tempChatId")),
                                    .conversationUid = SentText(conversationUid),
                                    .content = SentText(text(*message, "message")),
                                    .caption = SentText(text(*message, "caption"))});
    };
    const auto& first = invocation.arguments.front();
    // A non-bulk call records its first argument; a bulk call records each element of its first
    // argument when that is an array. Elements that are not objects are skipped.
    if (!bulk) return add(first);
    if (const auto* messages = first.if_array())
        for (const auto& message : *messages) add(message);
}

std::size_t ChatHub::releaseHeld(std::string_view method, bool keepHolding) {
    // With `keepHolding`, the calls held now are released while new calls for `method` go on being
    // held.
    if (!keepHolding) state_.messageFaults().release(method);
    std::vector<HeldCall> released;
    {
        std::lock_guard lock(mutex_);
        const auto stillHeld = [&](const HeldCall& call) { return call.invocation.target != method; };
        // The stable partition keeps order in both groups, so the released calls run in the order
        // they arrived.
        auto firstReleased = std::stable_partition(heldCalls_.begin(), heldCalls_.end(), stillHeld);
        released.assign(std::make_move_iterator(firstReleased), std::make_move_iterator(heldCalls_.end()));
        heldCalls_.erase(firstReleased, heldCalls_.end());
    }
    // Each released call runs on its own session outside `mutex_`, because running it re-enters
    // the hub and takes the lock again.
    for (auto& call : released) call.session->runReleased(std::move(call.invocation));
    return released.size();
}

std::size_t ChatHub::heldCount() const {
    std::lock_guard lock(mutex_);
    return heldCalls_.size();
}

std::optional<std::string> ChatHub::denied(const HubSession& caller, const ConversationRef& customer,
                                           std::string_view method, bool byAddress) const {
    return denial(grantFor(caller, customer, byAddress), method);
}

ChatState::Grant ChatHub::grantFor(const HubSession& caller, const ConversationRef& customer, bool byAddress) const {
    // Naming by address uses `claim`, which may bind the token to that address. Any other naming
    // uses `reach`, which only checks an existing binding.
    return byAddress ? state_.claim(caller.accessToken(), customer.email) : state_.reach(caller.accessToken(), customer.email);
}

// Each grant maps to its own message. `forbidden`, and any value not listed, falls through to
// "another customer".
std::optional<std::string> ChatHub::denial(ChatState::Grant grant, std::string_view method) {
    switch (grant) {
    case ChatState::Grant::granted:
        return std::nullopt;
    case ChatState::Grant::unknownToken:
        return "Failed to invoke '" + std::string(method) + "': the access token has expired; ask for a new one.";
    case ChatState::Grant::unbound:
        return "Failed to invoke '" + std::string(method) +
               "': the access token belongs to no customer yet; name the customer's e-mail address first.";
    case ChatState::Grant::unsaved:
        return "Failed to invoke '" + std::string(method) + "': the access token's customer could not be stored.";
    case ChatState::Grant::forbidden:
        break;
    }
    return "Failed to invoke '" + std::string(method) + "': the access token belongs to another customer.";
}

// An absent id always passes; a present one fails when it is longer than `maxIdLength`.
bool ChatHub::tooLong(std::initializer_list<const std::optional<std::string>*> ids) const {
    return std::any_of(ids.begin(), ids.end(), [&](const auto* id) { return *id && (*id)->size() > config_.maxIdLength; });
}

// Returns the customer, an error text, or neither. `unsaved` marks an error that came from storage
// rather than from access.
ChatHub::Named ChatHub::namedCustomer(const HubSession& caller, const std::optional<std::int64_t>& customerId,
                                      const std::optional<std::string>& email,
                                      const std::optional<std::string>& conversationUid,
                                      const std::optional<std::string>& name, std::string_view method) {
    if (tooLong({&email, &conversationUid, &name})) {
        return {std::nullopt, "Failed to invoke '" + std::string(method) + "': an identifier is too long."};
    }
    // The address comes first: it is the only name that may bind the token; an id or a conversation
    // reaches only the customer the token is already bound to.
    std::optional<ConversationRef> customer;
    // An empty address counts as no address, so the id and the conversation are tried instead.
    const bool byAddress = email && !email->empty();
    if (byAddress) {
        customer = state_.findByEmail(*email);
        if (!customer) {
            // A new address makes a customer only for a token bound to it (or binding to it now).
            const auto grant = grantFor(caller, ConversationRef{.email = *email}, true);
            if (auto error = denial(grant, method)) return {std::nullopt, error, grant == ChatState::Grant::unsaved};
            auto opened = state_.openCustomer(*email, conversationUid.value_or(""), name.value_or(""));
            if (!opened) {
                // A database failure is marked as unsaved, so NewChat answers with code "500" and
                // BulkNewChat leaves the message queued.
                return {std::nullopt, "Failed to invoke '" + std::string(method) + "': no customer can be added now.",
                        opened.error().kind == ErrorKind::database};
            }
            customer = std::move(*opened);
        }
    }
    // An id is used only when it is positive. The conversation uid is the last resort.
    if (!customer && customerId && *customerId > 0) customer = state_.findByCustomerId(*customerId);
    if (!customer && conversationUid) customer = state_.findByConversationUid(*conversationUid);
    // No customer and no error: the callers answer with the unknown-customer refusal.
    if (!customer) return {};
    // A customer just opened above passes through this grant check a second time.
    const auto grant = grantFor(caller, *customer, byAddress);
    if (auto error = denial(grant, method)) return {std::nullopt, error, grant == ChatState::Grant::unsaved};
    return {customer, std::nullopt};
}

ChatHub::Outcome ChatHub::customerJoined(HubSession& caller, const boost::json::array& arguments) {
    const auto channel = argumentAt<std::string>(arguments, 0);
    const auto customerId = argumentAt<std::int64_t>(arguments, 1);
    // The third and fourth arguments must be present but are not read.
    if (!channel || !customerId || arguments.size() < 4) {
        return failed("Failed to invoke 'CustomerJoinedFromMobile': it takes the channel id, the customer id, the "
                      "device token and the caller application type.");
    }
    const auto tokenChannel = state_.channelOfToken(caller.accessToken());
    // The token must carry a channel equal to the one named. A token without one is refused as
    // well.
    if (!tokenChannel || *tokenChannel != *channel) {
        return failed("Failed to invoke 'CustomerJoinedFromMobile': the channel does not match the access token.");
    }
    // A non-positive or unknown customer id completes without binding anything and without an
    // error.
    if (*customerId > 0) {
        if (const auto ref = state_.findByCustomerId(*customerId)) {
            // A join may overtake the history request that names the customer on a fresh token: it completes
            // without binding anything, and the connection hears the customer once that request has bound
            // the token. A number alone never binds a token.
            if (state_.reach(caller.accessToken(), ref->email) == ChatState::Grant::unbound) return {};
            if (auto error = denied(caller, *ref, "CustomerJoinedFromMobile")) return failed(std::move(*error));
            bind(caller, ref->customerId, ref->conversationUid);
        }
    }
    return {};
}

ChatHub::Outcome ChatHub::newChat(HubSession& caller, const boost::json::array& arguments) {
    const auto message = argumentAt<NewChatMessage>(arguments, 0);
    if (!message) return failed(bindingError("NewChat", message.error()));
    // `tempChatId` is checked here because `namedCustomer` checks only the address, conversation
    // and name.
    if (tooLong({&message->tempChatId})) return failed("Failed to invoke 'NewChat': an identifier is too long.");
    const auto tempChatId = message->tempChatId.value_or("");

    auto named = namedCustomer(caller, message->customerId, message->emailaddress, message->conversationUId,
                               message->name, "NewChat");
    // A storage failure is answered as a refusal with code "500" on NewChatReceiver, and the call
    // itself completes without an error.
    if (named.unsaved) {
        caller.send(record("NewChatReceiver", HubPayloads::refusal(unsavedCode, *named.error, tempChatId)));
        return {};
    }
    if (named.error) return failed(std::move(*named.error));
    const auto& customer = named.customer;
    if (!customer) {
        caller.send(unknownCustomerRefusal(tempChatId));
        return {};
    }

    const auto& faults = state_.messageFaults();
    const bool text = isText(message->type);
    // When the switch ignores this kind of message, nothing is stored and no reply is sent.
    if (text ? faults.ignoresTexts() : faults.ignoresFileMessages()) return {};
    // A row with the same `tempChatId` in the conversation counts as a repeat: it skips the
    // refusal switches and storage, is acknowledged and echoed again, and does not start the
    // agent.
    auto row = state_.messageWithTempChatId(customer->conversationUid, tempChatId);
    const bool repeated = row.has_value();
    if (!repeated) {
        // The content refusal applies to every type of message, while the two text switches below
        // apply only to texts.
        if (const auto code = faults.contentRefusal(message->message)) {
            caller.send(record("NewChatReceiver", HubPayloads::refusal(*code, "The message was not accepted.", tempChatId)));
            return {};
        }
    }
    if (!repeated && text) {
        if (const auto code = faults.textRefusal()) {
            const auto refusal = HubPayloads::refusal(*code, "The message was not accepted.", tempChatId);
            caller.send(record("NewChatReceiver", refusal));
            return {};
        }
        if (faults.answersTextsUnplaced()) {
            // The acknowledgement then carries only the `tempChatId`, with no row.
            caller.send(record("NewChatReceiver", boost::json::object{{"tempChatId", tempChatId}}));
            return {};
        }
    }
    if (!repeated) {
        auto added = state_.addCustomerMessage(customerMessageOf(*message, customer->conversationUid));
        if (!added) {
            // Not on disk: a code of its own, which the widget answers with a resend.
            const auto code = added.error().kind == ErrorKind::database ? unsavedCode : std::string_view("102");
            caller.send(record("NewChatReceiver", HubPayloads::refusal(code, added.error().description(), tempChatId)));
            return {};
        }
        row = std::move(*added);
    }
    // The caller is bound before the acknowledgement, so the echo that follows reaches it as well.
    bind(caller, customer->customerId, customer->conversationUid);
    caller.send(record("NewChatReceiver", HubPayloads::acknowledgement(*row, caller.connectionId())));
    // The echo goes to every session of the customer, the caller included. It is withheld only for
    // texts, and only while the switch is set.
    if (!(text && faults.withholdsEchoes()))
        pushToConversation(customer->conversationUid, "ReceiveMessage", HubPayloads::chatMessage(*row));
    // The agent reacts only to a newly stored row whose type is not "welcomeMessage".
    if (!repeated && row->type != "welcomeMessage") agent_.onCustomerMessage(*row);
    return {};
}

// Unlike NewChat, this method names the conversation only, sends no acknowledgement record, and
// reports every failure as an error outcome rather than a refusal.
ChatHub::Outcome ChatHub::sendPrivateMessage(HubSession& caller, const boost::json::array& arguments) {
    const auto message = argumentAt<SendMessageModel>(arguments, 0);
    if (!message) return failed(bindingError("SendPrivateMessage", message.error()));
    if (tooLong({&message->conversationUid, &message->tempChatId})) {
        return failed("Failed to invoke 'SendPrivateMessage': an identifier is too long.");
    }
    const auto conversation = message->conversationUid ? state_.findByConversationUid(*message->conversationUid)
                                                       : std::nullopt;
    if (!conversation) return failed("SendPrivateMessage: no such conversation");
    if (auto error = denied(caller, *conversation, "SendPrivateMessage")) return failed(std::move(*error));

    // A missing `tempChatId` is looked up as an empty string.
    auto row = state_.messageWithTempChatId(conversation->conversationUid, message->tempChatId.value_or(""));
    const bool repeated = row.has_value();
    if (!repeated) {
        auto added = state_.addCustomerMessage(customerMessageOf(*message, conversation->conversationUid));
        if (!added) return failed("SendPrivateMessage: " + added.error().description());
        row = std::move(*added);
    }
    bind(caller, conversation->customerId, conversation->conversationUid);
    // The text test uses the stored row's type, so a repeat is judged as it was first kept.
    if (!(isText(row->type) && state_.messageFaults().withholdsEchoes()))
        pushToConversation(conversation->conversationUid, "ReceiveMessage", HubPayloads::chatMessage(*row));
    if (!repeated && row->type != "welcomeMessage") agent_.onCustomerMessage(*row);
    return {};
}

// Each message is named and checked as NewChat checks one. The new ones are stored together, and
// the whole call is answered with one BulkNewChatListener record.
ChatHub::Outcome ChatHub::bulkNewChat(HubSession& caller, const boost::json::array& arguments) {
    const auto messages = argumentAt<std::vector<NewChatMessage>>(arguments, 0);
    if (!messages) return failed(bindingError("BulkNewChat", messages.error()));
    BulkConversationModel reply;
    std::optional<ConversationsByUUID> lastNew;
    std::optional<std::string> firstError;
    const auto& faults = state_.messageFaults();
    std::size_t ignored = 0;
    // Each item of the reply: a row kept before, or a new one, by its place among the messages to add.
    struct Item {
        // A row that existed before this call; when it is absent, `added` indexes `toAdd` and
        // later the stored results.
        std::optional<ConversationsByUUID> kept;
        std::size_t added = 0;
        bool isNew = false;
        std::int64_t customerId = 0;
        std::string conversationUid;
    };
    std::vector<Item> items;
    std::vector<CustomerMessage> toAdd;
    std::map<std::pair<std::string, std::string>, std::size_t> addedByTempChatId;
    for (const auto& message : *messages) {
        // Ignored messages are counted, while texts left out of the bulk are skipped without
        // counting, so only the former can silence the reply.
        if (isText(message.type) ? faults.ignoresTexts() : faults.ignoresFileMessages()) {
            ++ignored;
            continue;
        }
        if (isText(message.type) && faults.leavesTextsOutOfBulk()) continue;
        auto named = namedCustomer(caller, message.customerId, message.emailaddress, message.conversationUId,
                                   message.name, "BulkNewChat");
        // What cannot be stored is left out of the reply, so that the widget keeps it queued.
        if (named.unsaved) continue;
        // The `tempChatId` length is checked only when naming gave no error, so each message
        // contributes one error at most.
        if (!named.error && tooLong({&message.tempChatId})) named.error = "Failed to invoke 'BulkNewChat': an identifier is too long.";
        // Only the first error is returned, and only after the reply has been sent.
        if (named.error && !firstError) firstError = std::move(named.error);
        const auto& customer = named.customer;
        if (named.error) continue;
        const auto tempChatId = message.tempChatId.value_or("");
        if (!customer) {
            // Refused as a "NewChat" of nobody is: waiting for a later flush would not make the customer known.
            caller.send(unknownCustomerRefusal(tempChatId));
            continue;
        }
        Item item{.kept = state_.messageWithTempChatId(customer->conversationUid, tempChatId),
                  .customerId = customer->customerId,
                  .conversationUid = customer->conversationUid};
        if (!item.kept) {
            // Sent twice in this call: the reply names the one row of both.
            const auto earlier = tempChatId.empty() ? addedByTempChatId.end()
                                                    : addedByTempChatId.find({customer->conversationUid, tempChatId});
            item.isNew = earlier == addedByTempChatId.end();
            item.added = item.isNew ? toAdd.size() : earlier->second;
            if (item.isNew) {
                if (!tempChatId.empty()) addedByTempChatId.emplace(std::pair{customer->conversationUid, tempChatId}, toAdd.size());
                toAdd.push_back(customerMessageOf(message, customer->conversationUid));
            }
        }
        items.push_back(std::move(item));
    }
    // The new texts are kept as one transaction: all of them, or none, left out of the reply so that they
    // stay queued.
    std::vector<std::optional<ConversationsByUUID>> added;
    if (!toAdd.empty()) {
        // When storing fails, `added` stays empty, and every new item is then skipped by the size
        // check below.
        if (auto stored = state_.addCustomerMessages(toAdd)) added = std::move(*stored);
    }
    for (auto& item : items) {
        auto row = item.kept;
        if (!row && item.added < added.size()) row = added[item.added];
        if (!row) continue;
        // In reply order, the last new row that is not a welcome message is the one the agent
        // answers.
        if (item.isNew && row->type != "welcomeMessage") lastNew = row;
        bind(caller, item.customerId, item.conversationUid);
        reply.conversationVMList.push_back(std::move(*row));
    }
    // A call of nothing but ignored texts is not answered at all.
    if (ignored > 0 && ignored == messages->size()) return {};
    boost::json::array rows;
    for (const auto& row : reply.conversationVMList) rows.push_back(HubPayloads::row(row));
    caller.send(record("BulkNewChatListener", boost::json::object{{"conversationVMList", std::move(rows)}}));
    // The agent answers the burst once, after its last new message.
    if (lastNew) agent_.onCustomerMessage(*lastNew);
    if (firstError) return failed(std::move(*firstError));
    return {};
}

ChatHub::Outcome ChatHub::syncMessages(HubSession& caller, const boost::json::array& arguments) {
    // Both numbers must be present; the third argument, the connection id, is not read.
    const auto first = argumentAt<std::int64_t>(arguments, 0);
    const auto second = argumentAt<std::int64_t>(arguments, 1);
    if (!first || !second) {
        return failed("Failed to invoke 'SyncMessages': it takes the customer id, the last message id and the "
                      "connection id.");
    }
    // The customer id and the last message id are both numbers, and the widget's own notes name them in
    // either order: the customer is the one the token is bound to, else the one that is a known customer.
    const auto bound = state_.customerOfToken(caller.accessToken());
    const auto reachable = [&](const std::optional<ConversationRef>& ref) {
        return ref && (!bound || ChatState::customerKey(ref->email) == *bound);
    };
    const auto byFirst = state_.findByCustomerId(*first);
    const auto bySecond = state_.findByCustomerId(*second);
    // If the token is bound to customer 7 and the call sends (12, 7), with customer 12 existing
    // but not reachable, 7 is the customer and 12 the last id. When neither is reachable, the
    // second is taken only when the first names no customer at all.
    const bool secondIsCustomer = !reachable(byFirst) && (reachable(bySecond) || (!byFirst && bySecond));
    const auto& customer = secondIsCustomer ? bySecond : byFirst;
    const std::int64_t lastId = secondIsCustomer ? *first : *second;
    boost::json::array rows;
    // When no customer is found, the empty list is still sent.
    if (customer) {
        if (auto error = denied(caller, *customer, "SyncMessages")) return failed(std::move(*error));
        bind(caller, customer->customerId, customer->conversationUid);
        // Rows are taken after `lastId` of the chosen customer's conversation.
        for (const auto& row : state_.messagesAfter(customer->conversationUid, lastId)) rows.push_back(HubPayloads::row(row));
    }
    caller.send(record("SyncMessagesListener", boost::json::object{{"listConversationVM", std::move(rows)}}));
    // A text message that is not UTF-8: the client's WebSocket must fail the connection on it.
    if (connectionFaults_.sendsBadFrameAfterSync()) caller.send(std::string("\xff\xfe\x1e"));
    return {};
}

ChatHub::Outcome ChatHub::readReceipt(HubSession& caller, const boost::json::array& arguments) {
    const auto receipt = argumentAt<ReadReceiptRequest>(arguments, 0);
    if (!receipt) return failed(bindingError("ReadReceipt", receipt.error()));
    if (tooLong({&receipt->conversationUId})) return failed("Failed to invoke 'ReadReceipt': an identifier is too long.");
    // A positive message id marks that one message and must lie in the named conversation, when
    // one is named; otherwise the whole conversation is marked.
    const auto detailId = receipt->conversationDetailId.value_or(0);
    if (detailId > 0) {
        const auto row = state_.message(detailId);
        if (!row || (receipt->conversationUId && row->conversationUid != receipt->conversationUId)) {
            return failed("ReadReceipt: no such message in the conversation");
        }
        const auto customer = state_.findByConversationUid(row->conversationUid.value_or(""));
        if (!customer) return failed("ReadReceipt: no such message in the conversation");
        if (auto error = denied(caller, *customer, "ReadReceipt")) return failed(std::move(*error));
        if (auto seen = state_.markMessageRead(detailId); !seen) return failed("ReadReceipt: " + seen.error().description());
        bind(caller, customer->customerId, customer->conversationUid);
        return {};
    }
    const auto customer = receipt->conversationUId ? state_.findByConversationUid(*receipt->conversationUId)
                                                   : std::nullopt;
    if (!customer) return failed("ReadReceipt: no such conversation");
    if (auto error = denied(caller, *customer, "ReadReceipt")) return failed(std::move(*error));
    if (auto seen = state_.markRead(customer->conversationUid, true); !seen) {
        return failed("ReadReceipt: " + seen.error().description());
    }
    return {};
}

ChatHub::Outcome ChatHub::indicateTyping(HubSession& caller, const boost::json::array& arguments) {
    const auto notice = argumentAt<TypingIndicatorListenerModel>(arguments, 0);
    if (!notice) return failed(bindingError("IndicateTyping", notice.error()));
    // The conversation id of a typing notice is required, so its length is checked directly.
    if (notice->conversationUId.size() > config_.maxIdLength) {
        return failed("Failed to invoke 'IndicateTyping': the conversation id is too long.");
    }
    // Typing in a conversation the server does not know yet (before the first message) is let go.
    const auto customer = state_.findByConversationUid(notice->conversationUId);
    if (!customer) return {};
    if (auto error = denied(caller, *customer, "IndicateTyping")) return failed(std::move(*error));
    std::lock_guard lock(mutex_);
    auto it = typingCounts_.find(notice->conversationUId);
    if (it == typingCounts_.end()) {
        // Full: the count of some other conversation is forgotten; it only serves tests and the status.
        if (typingCounts_.size() >= config_.maxTypingEntries && !typingCounts_.empty()) typingCounts_.erase(typingCounts_.begin());
        it = typingCounts_.emplace(notice->conversationUId, 0).first;
    }
    // The count grows by one for each notice accepted.
    ++it->second;
    return {};
}

ChatHub::Outcome ChatHub::conversationFeedback(HubSession& caller, const boost::json::array& arguments) {
    const auto feedback = argumentAt<ResolveFeedBackRequest>(arguments, 0);
    if (!feedback) return failed(bindingError("ConversationFeedback", feedback.error()));
    // An overlong or unknown conversation skips the access check, and the rating still goes on to
    // the state.
    const auto customer = feedback->conversationUid.size() > config_.maxIdLength
                              ? std::nullopt
                              : state_.findByConversationUid(feedback->conversationUid);
    if (customer) {
        if (auto error = denied(caller, *customer, "ConversationFeedback")) return failed(std::move(*error));
    }
    // When the state takes no feedback, the call completes without storing anything and without an
    // error.
    if (!state_.takeFeedback()) return {};
    if (state_.refusesFeedback()) return failed("ConversationFeedback: the rating could not be kept");
    const auto stored = state_.recordFeedback(feedback->conversationUid, feedback->rating, feedback->feedback);
    if (!stored) return failed("ConversationFeedback: " + stored.error().description());
    return {};
}

Result<ConversationsByUUID> ChatHub::sendAgentMessage(const AgentMessage& message) {
    // The message is pushed only once it has been stored; a failure is returned without any push.
    auto row = state_.addAgentMessage(message);
    if (row) pushToConversation(message.conversationUid, "ReceiveMessage", HubPayloads::chatMessage(*row));
    return row;
}

Result<void> ChatHub::sendAgentTyping(std::string_view conversationUid) {
    const auto ref = state_.findByConversationUid(conversationUid);
    if (!ref) return Result<void>::failure(ErrorKind::other, "no such conversation");
    // The notice names the seeded agent, with its name and id, as the one typing.
    const auto notice = json::encodeValue(TypingIndicatorListenerModel{
        .conversationUId = std::string(conversationUid), .name = state_.agentName(), .id = state_.agentId()});
    pushToConversation(conversationUid, "TypingIndicatorListener", *notice);
    return Result<void>::success();
}

Result<std::vector<ConversationsByUUID>> ChatHub::sendAgentReadReceipts(std::string_view conversationUid) {
    const auto ref = state_.findByConversationUid(conversationUid);
    if (!ref) return Result<std::vector<ConversationsByUUID>>::failure(ErrorKind::other, "no such conversation");
    // `false` marks the agent's side as reader. Each row returned gets a receipt record of its
    // own, pushed in the order returned.
    auto read = state_.markRead(conversationUid, false);
    if (!read) return read;
    for (const auto& row : *read) {
        const auto receipt = json::encodeValue(ReadReceiptRequest{.conversationUId = std::string(conversationUid),
                                                                  .id = ref->customerId,
                                                                  .conversationDetailId = row.id,
                                                                  .isSeen = true});
        pushToConversation(conversationUid, "ReadReceiptListener", *receipt);
    }
    return read;
}

Result<ConversationsByUUID> ChatHub::resolveConversation(std::string_view conversationUid) {
    std::string resolvedAt;
    // `resolvedAt` is filled in by the state and becomes the status record's timestamp.
    auto row = state_.resolveConversation(conversationUid, "This conversation has been resolved by " + state_.agentName() + ".", &resolvedAt);
    if (!row) return row;
    // The status names the conversation by its number; the resolution's record in the history keeps its own id.
    const auto status = json::encodeValue(ConversationStatusListenerDataModel{.agentName = row->sender.value_or(""),
                                                                             .notifyMessage = row->content.value_or(""),
                                                                             .timestamp = resolvedAt,
                                                                             .isResolved = true,
                                                                             .conversationUid = std::string(conversationUid),
                                                                             .conversationId = row->conversationId.value_or(0)});
    pushToConversation(conversationUid, "ConversationStatusListener", *status);
    return row;
}

std::size_t ChatHub::forceLogout(std::string_view message) {
    const auto text = record("ForceLogoutListener", boost::json::string(message));
    // Goes to every live attached session, joined or not; sessions still before their handshake
    // are not included.
    const auto all = sessions(std::nullopt);
    for (const auto& session : all) session->send(text);
    return all.size();
}

std::size_t ChatHub::dropConnections() {
    // Those still before their handshake too: a lost network cuts them as well.
    std::vector<std::shared_ptr<HubSession>> all;
    {
        std::lock_guard lock(mutex_);
        // Walks `opened_` rather than `attached_`, so sessions still in their handshake are cut
        // too.
        for (const auto& [id, opened] : opened_)
            if (auto session = opened.lock()) all.push_back(std::move(session));
    }
    for (const auto& session : all) session->drop();
    return all.size();
}

std::size_t ChatHub::setOutage(bool down) {
    // The flag is set before the drop, so negotiations made during the drop are already refused.
    // Lifting an outage drops nothing and returns 0.
    outage_ = down;
    return down ? dropConnections() : 0;
}

std::size_t ChatHub::pushBurst(std::string_view target, const boost::json::value& argument, std::size_t count,
                               std::size_t recordsPerMessage) {
    const auto one = record(target, argument);
    // A count of 5 with 2 records per message sends three messages of 2, 2 and 1 records. A
    // per-message count of 0 is read as 1, and a count of 0 sends nothing but still returns the
    // session count.
    recordsPerMessage = std::max<std::size_t>(1, recordsPerMessage);
    std::vector<std::string> messages;
    for (std::size_t left = count; left > 0;) {
        const auto n = std::min(left, recordsPerMessage);
        std::string text;
        text.reserve(one.size() * n);
        for (std::size_t i = 0; i < n; ++i) text += one;
        messages.push_back(std::move(text));
        left -= n;
    }
    const auto all = sessions(std::nullopt);
    for (const auto& session : all)
        for (const auto& text : messages) session->send(text);
    return all.size();
}

std::size_t ChatHub::connectionCount() const {
    std::lock_guard lock(mutex_);
    std::size_t live = 0;
    // Counts only the sessions still alive; expired entries stay in the map but are not counted.
    for (const auto& [id, attached] : attached_) live += attached.session.expired() ? 0 : 1;
    return live;
}

std::optional<std::string> ChatHub::latestConversationUid() const {
    {
        std::lock_guard lock(mutex_);
        // The value held in memory comes first; the state's answer is used only while none has
        // been bound.
        if (latestConversationUid_) return latestConversationUid_;
    }
    // Nobody wrote or joined since the server started: the conversation it kept that moved last.
    return state_.latestConversationUid();
}

std::size_t ChatHub::typingEntries() const {
    std::lock_guard lock(mutex_);
    return typingCounts_.size();
}

std::size_t ChatHub::pendingNegotiations() const { return negotiations_.size(); }

void ChatHub::noteHeldBytes(std::size_t bytes) {
    auto largest = largestHeld_.load();
    // A lock-free maximum. A failed exchange reloads `largest`, and the loop ends once this value
    // is stored or another thread has stored a larger one.
    while (bytes > largest && !largestHeld_.compare_exchange_weak(largest, bytes)) {
    }
}

std::size_t ChatHub::customerTypingCount(std::string_view conversationUid) const {
    std::lock_guard lock(mutex_);
    const auto it = typingCounts_.find(conversationUid);
    // An unknown conversation, or one whose entry gave way when the table was full, counts 0.
    return it == typingCounts_.end() ? 0 : it->second;
}

} // namespace zorvane::chatserver
