/*
 * Acts as a hub client over a WebSocket to the server under test: open posts to the negotiate
 * endpoint with a TestHttpClient, then connects and upgrades with the returned connection token,
 * and connect adds the JSON protocol handshake. Each operation starts one asynchronous step on the
 * private io_context, and runFor drives it until a finished flag is set or a deadline passes.
 * Incoming text is split on 0x1E into JSON objects queued in records_, which next, waitFor and
 * waitForCall take from. Once closedByServer_ or broken_ is set, every later read and write fails
 * at once.
 */
#include "TestHubClient.h"

#include "TestHttpClient.h"

#include <boost/asio/ip/address.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace zorvane::chatserver::test {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;

namespace {

// Runs the io_context until the started operations finish or the time runs out; on time-out the
// stream is closed, which ends them.
bool runFor(net::io_context& ioc, std::chrono::milliseconds timeout, const bool& finished) {
    ioc.restart();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Checking finished after each handler returns as soon as the awaited step completes; on
    // expiry the operation is left pending for the caller to deal with.
    while (!finished && std::chrono::steady_clock::now() < deadline) {
        ioc.run_one_until(deadline);
    }
    return finished;
}

} // namespace

TestHubClient::TestHubClient(std::uint16_t port, std::chrono::milliseconds timeout) : port_(port), timeout_(timeout) {}

TestHubClient::~TestHubClient() {
    if (ws_) {
        beast::error_code ignored;
        // Closing the socket ends any operation still pending, and the short run lets those
        // handlers finish before ioc_ goes away.
        beast::get_lowest_layer(*ws_).socket().close(ignored);
        ioc_.restart();
        ioc_.run_for(std::chrono::milliseconds(200));
    }
}

bool TestHubClient::open(std::string_view accessToken, TokenPlace place) {
    // With TokenPlace::query the token rides in access_token on both the negotiate and WebSocket
    // URLs; with header it goes as a Bearer authorization on both.
    const std::string query = place == TokenPlace::query ? "&access_token=" + queryValue(accessToken) : "";
    TestHttpClient http(port_, timeout_);
    const auto negotiated =
        http.request(http::verb::post, "/chatHub/negotiate?negotiateVersion=1" + query,
                     place == TokenPlace::header ? accessToken : std::string_view{}, "");
    if (!negotiated) return false;
    lastStatus_ = negotiated->status;
    if (negotiated->status != 200) return false;
    // as_object, at and as_string throw on a reply without these string fields, so a malformed
    // negotiation ends the test with an exception.
    const auto body = boost::json::parse(negotiated->body).as_object();
    connectionId_ = std::string(body.at("connectionId").as_string());
    const std::string connectionToken(body.at("connectionToken").as_string());

    ws_.emplace(ioc_);
    bool finished = false;
    beast::error_code result;
    websocket::response_type response;
    const std::string target = "/chatHub?id=" + queryValue(connectionToken) + query;
    const std::string bearer = place == TokenPlace::header ? "Bearer " + std::string(accessToken) : "";
    // The stream keeps the decorator, so bearer is captured by copy; an empty bearer sends no
    // authorization header.
    ws_->set_option(websocket::stream_base::decorator([bearer](websocket::request_type& request) {
        if (!bearer.empty()) request.set(http::field::authorization, bearer);
    }));
    // One expiry covers connect and handshake; it is cleared after success because later steps are
    // bounded by runFor's deadlines.
    beast::get_lowest_layer(*ws_).expires_after(timeout_);
    beast::get_lowest_layer(*ws_).async_connect(
        net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port_), [&](beast::error_code ec) {
            if (ec) {
                result = ec;
                finished = true;
                return;
            }
            ws_->async_handshake(response, "127.0.0.1", target, [&](beast::error_code handshakeEc) {
                result = handshakeEc;
                finished = true;
            });
        });
    if (!runFor(ioc_, timeout_, finished) || result) {
        lastStatus_ = static_cast<int>(response.result_int());
        ws_.reset();
        return false;
    }
    lastStatus_ = static_cast<int>(response.result_int());
    beast::get_lowest_layer(*ws_).expires_never();
    return true;
}

bool TestHubClient::connect(std::string_view accessToken, TokenPlace place) {
    if (!open(accessToken, place)) return false;
    // The reply to this handshake counts as success only when it is an empty object.
    if (!sendFrame("{\"protocol\":\"json\",\"version\":1}\x1e")) return false;
    const auto reply = next(timeout_);
    return reply && reply->empty();
}

bool TestHubClient::sendFrame(std::string_view bytes) {
    return write(bytes, true, true);
}

bool TestHubClient::sendPiece(std::string_view bytes, bool last) {
    return write(bytes, last, false);
}

bool TestHubClient::write(std::string_view bytes, bool last, bool fragmented) {
    if (!ws_ || closedByServer_ || broken_) return false;
    bool finished = false;
    beast::error_code result;
    ws_->text(true);
    // sendPiece turns auto-fragmentation off so each call puts out exactly one frame, final only
    // when last is true, letting tests split one message over frames.
    ws_->auto_fragment(fragmented);
    ws_->async_write_some(last, net::buffer(bytes.data(), bytes.size()),
                          [&](beast::error_code ec, std::size_t) {
                              result = ec;
                              finished = true;
                          });
    return runFor(ioc_, timeout_, finished) && !result;
}

bool TestHubClient::invoke(std::string_view target, boost::json::array arguments, std::optional<std::string> invocationId) {
    boost::json::object message{{"type", 1}, {"target", target}, {"arguments", std::move(arguments)}};
    if (invocationId) message["invocationId"] = *invocationId;
    return sendFrame(boost::json::serialize(message) + "\x1e");
}

bool TestHubClient::readFrame(std::chrono::milliseconds timeout) {
    if (!ws_ || closedByServer_ || broken_) return false;
    bool finished = false;
    beast::error_code result;
    ws_->async_read(buffer_, [&](beast::error_code ec, std::size_t) {
        result = ec;
        finished = true;
    });
    if (!runFor(ioc_, timeout, finished)) {
        // Nothing came: the read is cancelled so that the stream can be used again.
        // A WebSocket read cancelled half-way leaves the stream unusable: the client is done with.
        beast::get_lowest_layer(*ws_).cancel();
        runFor(ioc_, std::chrono::seconds(1), finished);
        broken_ = true;
        return false;
    }
    // Any read error, a close frame included, is taken as the server closing, which waitForClose
    // waits for.
    if (result) {
        closedByServer_ = true;
        return false;
    }
    // A record can span frames and a frame can hold several, so text gathers in partial_ and only
    // text up to each 0x1E is parsed; a frame ending in {"type":6}\x1e{"ty yields one record and
    // keeps {"ty for later.
    partial_ += beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    for (auto end = partial_.find('\x1e'); end != std::string::npos; end = partial_.find('\x1e')) {
        auto value = boost::json::parse(partial_.substr(0, end));
        partial_.erase(0, end + 1);
        records_.push_back(value.as_object());
    }
    return true;
}

std::optional<boost::json::object> TestHubClient::next(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Each read gets only the time left, so a frame carrying no complete record costs time but
    // never extends the wait.
    while (records_.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readFrame(left)) return std::nullopt;
    }
    auto record = std::move(records_.front());
    records_.pop_front();
    return record;
}

std::optional<boost::json::object> TestHubClient::waitFor(const std::function<bool(const boost::json::object&)>& accepts,
                                                          std::chrono::milliseconds timeout) {
    // Records skipped by an earlier wait come first.
    for (auto it = skipped_.begin(); it != skipped_.end(); ++it) {
        if (accepts(*it)) {
            auto found = std::move(*it);
            skipped_.erase(it);
            return found;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto record = next(left);
        if (!record) return std::nullopt;
        if (accepts(*record)) return record;
        // Unmatched records go to skipped_ in arrival order for later waits; next does not look
        // there.
        skipped_.push_back(std::move(*record));
    }
}

std::optional<boost::json::value> TestHubClient::waitForCall(std::string_view target, std::chrono::milliseconds timeout) {
    auto record = waitFor(
        [&](const boost::json::object& r) {
            const auto* type = r.if_contains("type");
            const auto* name = r.if_contains("target");
            return type && type->is_int64() && type->as_int64() == 1 && name && name->is_string() &&
                   name->as_string() == target;
        },
        timeout);
    if (!record) return std::nullopt;
    const auto& arguments = record->at("arguments").as_array();
    // A call with other than one argument gives nothing back, the same as a time-out.
    if (arguments.size() != 1) return std::nullopt;
    return arguments[0];
}

bool TestHubClient::waitForClose(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closedByServer_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A broken stream fails each read at once, so the loop stops instead of spinning to the
        // deadline.
        if (left.count() <= 0 || broken_) return false;
        readFrame(left);
    }
    return true;
}

} // namespace zorvane::chatserver::test
