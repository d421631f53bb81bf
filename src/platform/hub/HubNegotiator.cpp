/*
 * Runs the hub's negotiate exchange as one coroutine on the given context. run posts to the
 * negotiate URL, follows redirect replies up to maximumRedirects times, and turns the final JSON
 * reply into a HubNegotiation. post resolves the host and connects, adding TLS for secure
 * endpoints, then hands the open stream to exchange, which writes the request and reads a
 * size-bounded reply. cancel and finish share cancelled_, completion_ and current_: cancel closes
 * whatever connection is in flight, and finish delivers a result at most once and never after a
 * cancel.
 */
#include "platform/hub/HubNegotiator.h"

#include "platform/hub/HubConnectionInterface.h"
#include "platform/hub/HubEndpoint.h"
#include "platform/hub/HubTls.h"
#include "platform/json/Json.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace zorvane {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Completions yield (error_code, values...) tuples instead of throwing, so each failure is handled
// at the step where it occurs.
constexpr auto noThrow = asio::as_tuple(asio::use_awaitable);

// The text is the step's own wording followed by the system's message for the error code.
Error networkError(std::string_view what, const boost::system::error_code& ec) {
    return Error{ErrorKind::network, std::string(what) + ": " + ec.message()};
}

// A key that is absent or holds a non-string value gives nullopt, so callers treat a wrongly typed
// field as missing.
std::optional<std::string> textField(const boost::json::object& object, const char* key) {
    const auto* value = object.if_contains(key);
    if (!value || !value->is_string()) return std::nullopt;
    return std::string(value->get_string());
}

// True only when some entry is an object whose transport is exactly "WebSockets" and whose
// transferFormats array holds the string "Text". A non-array argument and malformed entries count
// as no offer.
bool offersTextWebSockets(const boost::json::value& transports) {
    const auto* list = transports.if_array();
    if (!list) return false;
    for (const auto& entry : *list) {
        const auto* object = entry.if_object();
        if (!object || textField(*object, "transport") != "WebSockets") continue;
        const auto* formats = object->if_contains("transferFormats");
        if (!formats || !formats->is_array()) continue;
        for (const auto& format : formats->get_array())
            if (format.is_string() && format.get_string() == "Text") return true;
    }
    return false;
}

} // namespace

// Resetting cancelled_ lets one negotiator be reused after a cancel. The captured self keeps it
// alive until the coroutine ends. The completion handler only gets an exception when run threw,
// and it reports that as an other-kind failure through finish.
void HubNegotiator::negotiate(std::string hubURL, std::string accessToken, Completion completion) {
    completion_ = std::move(completion);
    cancelled_ = false;
    auto self = shared_from_this();
    asio::co_spawn(context_, run(std::move(hubURL), std::move(accessToken)), [self](std::exception_ptr failure) {
        if (failure) self->finish(Result<HubNegotiation>::failure(ErrorKind::other, "Negotiate failed unexpectedly."));
    });
}

// Dropping completion_ guarantees no callback even if run later reaches finish. Cancelling the
// resolver and closing the socket make the pending resolve, connect, handshake, read or write
// complete with an error, and run then returns without calling finish.
void HubNegotiator::cancel() {
    cancelled_ = true;
    completion_ = nullptr;
    resolver_.cancel();
    if (current_) {
        boost::system::error_code ignored;
        current_->socket().close(ignored);
    }
}

// The completion is moved out and cleared before it is called. It therefore runs only once, and a
// completion that starts a new negotiate keeps that call's completion_ intact.
void HubNegotiator::finish(Result<HubNegotiation> result) {
    if (cancelled_ || !completion_) return;
    auto completion = std::move(completion_);
    completion_ = nullptr;
    completion(std::move(result));
}

// hop runs from 0 to maximumRedirects, so with 10 at most 11 requests are made: the first plus ten
// redirects. An eleventh redirect reply leaves the loop and fails.
asio::awaitable<void> HubNegotiator::run(std::string hubURL, std::string accessToken) {
    for (int hop = 0; hop <= maximumRedirects; ++hop) {
        auto url = HubEndpoint::negotiateURL(hubURL);
        if (!url) co_return finish(url.error());
        auto endpoint = HubEndpoint::make(*url);
        if (!endpoint) co_return finish(endpoint.error());
        auto body = co_await post(*endpoint, accessToken);
        // Once cancelled, the request's error only reflects the closed socket, so it is dropped
        // instead of reported.
        if (cancelled_) co_return;
        if (!body) co_return finish(body.error());

        auto parsed = json::parse(*body);
        if (!parsed || !parsed->is_object())
            co_return finish(Result<HubNegotiation>::failure(ErrorKind::dataCorrupted,
                                                             "The negotiate reply is not a JSON object."));
        const auto& reply = parsed->get_object();
        // error is checked before url, so a reply naming both fails rather than redirecting.
        if (auto error = textField(reply, "error"))
            co_return finish(Result<HubNegotiation>::failure(ErrorKind::other, "Negotiate failed: " + *error));
        // A redirect keeps the current token unless it brings its own. Its url goes through
        // HubEndpoint::negotiateURL again on the next hop.
        if (auto redirect = textField(reply, "url")) {
            hubURL = std::move(*redirect);
            if (auto token = textField(reply, "accessToken")) accessToken = std::move(*token);
            continue;
        }

        HubNegotiation negotiation;
        negotiation.hubURL = hubURL;
        negotiation.accessToken = accessToken;
        auto connectionId = textField(reply, "connectionId");
        if (!connectionId || connectionId->empty())
            co_return finish(Result<HubNegotiation>::failure(ErrorKind::dataCorrupted,
                                                             "The negotiate reply has no connection id."));
        negotiation.connectionId = *connectionId;
        // Only an integer negotiateVersion of 1 or more requires a separate connectionToken. A
        // missing, non-integer or 0 version reuses the connection id.
        const auto* version = reply.if_contains("negotiateVersion");
        const bool versioned = version && version->is_int64() && version->get_int64() >= 1;
        if (versioned) {
            auto token = textField(reply, "connectionToken");
            if (!token || token->empty())
                co_return finish(Result<HubNegotiation>::failure(ErrorKind::dataCorrupted,
                                                                 "The negotiate reply has no connection token."));
            negotiation.connectionToken = std::move(*token);
        } else {
            negotiation.connectionToken = negotiation.connectionId;
        }
        // A reply without availableTransports is accepted. One that lists transports must offer
        // WebSockets with the Text format.
        if (const auto* transports = reply.if_contains("availableTransports");
            transports && !offersTextWebSockets(*transports))
            co_return finish(Result<HubNegotiation>::failure(
                ErrorKind::other, "The server offers no WebSocket transport for text messages."));
        co_return finish(std::move(negotiation));
    }
    co_return finish(Result<HubNegotiation>::failure(ErrorKind::network, "Negotiate was redirected too many times."));
}

// Failures return an Error; run decides from cancelled_ whether to report it.
asio::awaitable<Result<std::string>> HubNegotiator::post(const HubEndpoint& endpoint, const std::string& accessToken) {
    auto [resolveError, addresses] = co_await resolver_.async_resolve(endpoint.host, endpoint.port, noThrow);
    if (resolveError) co_return networkError(HubConnectionInterface::cannotResolve, resolveError);
    // Catches a cancel that came after the resolve finished, before any socket is opened.
    if (cancelled_) co_return Result<std::string>::failure(ErrorKind::cancelled, "Negotiate was cancelled.");
    // No co_await inside conditional expressions: g++ 12 mishandles the temporaries there.
    Result<std::string> reply = Result<std::string>::failure(ErrorKind::cancelled, "Negotiate was cancelled.");
    if (endpoint.secure) {
        beast::ssl_stream<beast::tcp_stream> stream(context_, HubTls::clientContext());
        // current_ points at the TCP layer under TLS so that cancel can close it. It is reset on
        // every exit because the stream is local to this call.
        current_ = &beast::get_lowest_layer(stream);
        if (auto prepared = HubTls::prepare(stream.native_handle(), endpoint.host); !prepared) {
            current_ = nullptr;
            co_return prepared.error();
        }
        auto [connectError, ignored] = co_await current_->async_connect(addresses, noThrow);
        if (connectError) {
            reply = networkError(HubConnectionInterface::cannotConnect, connectError);
        } else if (!cancelled_) {
            auto [handshakeError] = co_await stream.async_handshake(asio::ssl::stream_base::client, noThrow);
            if (handshakeError) {
                reply = networkError("TLS handshake failed", handshakeError);
            } else if (!cancelled_) {
                reply = co_await exchange(stream, endpoint, accessToken);
            }
        }
        current_ = nullptr;
        co_return reply;
    }
    beast::tcp_stream stream(context_);
    current_ = &stream;
    auto [connectError, ignored] = co_await stream.async_connect(addresses, noThrow);
    if (connectError) {
        reply = networkError(HubConnectionInterface::cannotConnect, connectError);
    } else if (!cancelled_) {
        reply = co_await exchange(stream, endpoint, accessToken);
    }
    current_ = nullptr;
    co_return reply;
}

template <class Stream>
asio::awaitable<Result<std::string>> HubNegotiator::exchange(Stream& stream, const HubEndpoint& endpoint,
                                                             const std::string& accessToken) {
    // An HTTP/1.1 POST with an empty body.
    http::request<http::string_body> request{http::verb::post, endpoint.target, 11};
    request.set(http::field::host, endpoint.hostHeader);
    request.set(http::field::user_agent, "Zorvane");
    // An empty token sends no Authorization header at all.
    if (!accessToken.empty()) request.set(http::field::authorization, "Bearer " + accessToken);
    request.prepare_payload();
    auto [writeError, written] = co_await http::async_write(stream, request, noThrow);
    if (writeError) co_return networkError("Cannot send negotiate", writeError);

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // A reply over maximumReplySize (64 KiB) fails the read and is reported as "No negotiate
    // reply".
    parser.body_limit(maximumReplySize);
    auto [readError, read] = co_await http::async_read(stream, buffer, parser, noThrow);
    if (readError) co_return networkError("No negotiate reply", readError);
    const auto& response = parser.get();
    // Any status but 200 is an HTTP failure, HTTP redirects included. Redirects are only followed
    // through the JSON url field.
    if (response.result() != http::status::ok)
        co_return Result<std::string>::failure(ErrorKind::http, "Negotiate answered with status " +
                                                                    std::to_string(response.result_int()) + ".");
    std::string body = response.body();
    co_return body;
}

} // namespace zorvane
