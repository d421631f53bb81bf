#include "HttpSession.h"

#include "JsonReply.h"

#include <boost/asio/dispatch.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <algorithm>

namespace zorvane::chatserver {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

HttpSession::HttpSession(beast::tcp_stream stream, const Router& router, ConnectionRegistry& registry,
                         const ServerConfig& config)
    : stream_(std::move(stream)), executor_(stream_.get_executor()), router_(router), registry_(registry),
      config_(config) {}

HttpSession::~HttpSession() {
    if (ticket_) registry_.remove(*ticket_);
}

void HttpSession::start() {
    beast::error_code ec;
    const auto peer = stream_.socket().remote_endpoint(ec);
    address_ = ec ? std::string() : peer.address().to_string();
    ticket_ = registry_.reserve(ConnectionRegistry::Kind::http, address_).ticket;
    if (ticket_) registry_.attach(*ticket_, weak_from_this());
    if (!ticket_) {
        // Over the connection limit: dropping the socket is the cheapest refusal.
        beast::error_code ignored;
        stream_.socket().close(ignored);
        return;
    }
    net::dispatch(executor_, beast::bind_front_handler(&HttpSession::doRead, shared_from_this()));
}

void HttpSession::close() {
    net::dispatch(executor_, [self = shared_from_this()] {
        if (self->closed_ || self->handedOver_) return;
        self->closed_ = true;
        beast::error_code ignored;
        self->stream_.socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
        // Cancels the pending read or write; its handler then ends the session.
        self->stream_.close();
    });
}

void HttpSession::doRead() {
    if (closed_) return;
    // A fresh parser per request, so that each one gets the limits afresh.
    parser_.emplace();
    parser_->body_limit(config_.bodyLimit);
    parser_->header_limit(static_cast<std::uint32_t>(config_.headerLimit));
    // The head must arrive whole within the short time; until it has, the slot may be reclaimed.
    if (ticket_) registry_.setWaiting(*ticket_, true);
    stream_.expires_after(std::min(config_.requestHeadTimeout, config_.idleTimeout));
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&HttpSession::onHeader, shared_from_this()));
}

void HttpSession::onHeader(beast::error_code ec, std::size_t bytes) {
    if (closed_) return;
    if (ec) return onRead(ec, bytes);
    if (ticket_) registry_.setWaiting(*ticket_, false);
    // One time-out for the whole body; the minimum rate is the registry's to judge.
    stream_.expires_after(config_.idleTimeout);
    bodyReceived_ = 0;
    readBody();
}

void HttpSession::readBody() {
    if (parser_->is_done()) return onRead({}, 0);
    if (ticket_) registry_.setBodyReceived(*ticket_, bodyReceived_);
    http::async_read_some(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::onBody, shared_from_this()));
}

void HttpSession::onBody(beast::error_code ec, std::size_t bytes) {
    if (closed_) return;
    if (ec) return onRead(ec, bytes);
    bodyReceived_ += bytes;
    readBody();
}

void HttpSession::onRead(beast::error_code ec, std::size_t) {
    if (closed_) return;
    if (ticket_) registry_.setBodyReceived(*ticket_, std::nullopt);
    if (ec == http::error::end_of_stream) return shutdownSend();
    if (ec == http::error::body_limit) return refuseBody();
    if (ec == http::error::header_limit) return refuse(http::status::request_header_fields_too_large);
    if (ec && ec.category() == beast::http::make_error_code(http::error::bad_target).category()) {
        return refuse(http::status::bad_request);
    }
    // Time-out, reset or cancellation: nothing to answer; the session ends with its last handler.
    if (ec) return;

    HttpRequest request = parser_->release();
    if (beast::websocket::is_upgrade(request)) {
        const std::string_view target(request.target().data(), request.target().size());
        if (const auto* upgrade = router_.upgradeHandler(target)) {
            // From here on the connection belongs to the upgrade handler, which registers it itself.
            handedOver_ = true;
            if (ticket_) registry_.remove(*ticket_);
            ticket_.reset();
            stream_.expires_never();
            (*upgrade)(std::move(stream_), std::move(request), address_);
            return;
        }
    }
    // A request the router holds is answered when it is released, on this session's strand.
    auto resume = [self = shared_from_this(), request] {
        net::dispatch(self->executor_, [self, request] { self->answer(request); });
    };
    if (router_.park(request, std::move(resume))) return;
    answer(request);
}

void HttpSession::answer(const HttpRequest& request) {
    auto response = std::make_shared<HttpReply>(router_.handle(request));
    // An answer the router holds is made now and sent when it is released, on this session's strand.
    auto sendLater = [self = shared_from_this(), response] {
        net::dispatch(self->executor_, [self, response] { self->send(std::move(*response)); });
    };
    if (router_.parkReply(request, std::move(sendLater))) return;
    send(std::move(*response));
}

void HttpSession::send(HttpReply reply) {
    response_ = std::move(reply);
    stream_.expires_after(config_.idleTimeout);
    std::visit(
        [this](auto& response) {
            response.set(http::field::server, "zorvane-chat-server");
            const bool closeAfter = response.need_eof();
            http::async_write(stream_, response,
                              beast::bind_front_handler(&HttpSession::onWrite, shared_from_this(), closeAfter));
        },
        *response_);
}

void HttpSession::onWrite(bool closeAfter, beast::error_code ec, std::size_t) {
    response_.reset();
    if (ec || closed_) return;
    if (closeAfter) return shutdownSend();
    doRead();
}

// Answers a request the parser gave up on and ends the connection: what follows it cannot be framed.
void HttpSession::refuse(http::status status) {
    HttpResponse response{status, 11};
    response.keep_alive(false);
    response.prepare_payload();
    send(std::move(response));
}

void HttpSession::refuseBody() {
    // In the envelope the widget reads, so that a person sees which limit the body passed and by what size
    // rather than a bare status; an upload is one body, so this is also the largest upload batch.
    const auto limit = std::to_string(config_.bodyLimit);
    auto response = JsonReply::failure(parser_->get(), http::status::payload_too_large,
                                       "The request body is over the server's body limit (--body-limit " +
                                           limit + " bytes)");
    response.keep_alive(false);
    response.prepare_payload();
    send(std::move(response));
}

void HttpSession::shutdownSend() {
    beast::error_code ignored;
    stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
}

} // namespace zorvane::chatserver
