/*
 * Runs a small HTTP/1.1 server on a background thread, with one io_context and Beast coroutines.
 * The accept loop starts a detached `serve` coroutine for each connection. `serve` reads one
 * request and records it under the mutex. It then answers with the responder for the longest
 * matching scripted prefix, if any, and otherwise with the fixed reply for that path. Scripts and
 * recorded requests are the only state shared with the test thread, so both are reached only under
 * `mutex_`.
 */
#include "support/LoopbackServer.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <random>

namespace zorvane::testing {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

namespace {

// The cast to unsigned char keeps `std::tolower` defined for bytes above 127, which a plain char
// would pass as negative values.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Builds a complete HTTP/1.1 response (version 11) that asks for the connection to close.
// `prepare_payload` sets Content-Length from the body, so an empty body is sent with length 0. An
// empty `contentType` leaves the Content-Type header out.
http::response<http::string_body> reply(http::status status, std::string contentType, std::string body) {
    http::response<http::string_body> response{status, 11};
    if (!contentType.empty()) response.set(http::field::content_type, contentType);
    response.body() = std::move(body);
    response.keep_alive(false);
    response.prepare_payload();
    return response;
}

// A 302 with an empty body and no Content-Type; `location` is sent as given, so it may be relative
// ("/json") or use another scheme.
http::response<http::string_body> redirect(std::string location) {
    auto response = reply(http::status::found, "", "");
    response.set(http::field::location, location);
    return response;
}

} // namespace

struct LoopbackConnection {
    // The hour-long timer only keeps the coroutine, and so the socket, alive; `io_.stop()` in the
    // destructor ends it long before the hour runs out.
    static asio::awaitable<void> holdUntilStopped(tcp::socket& socket) {
        asio::steady_timer forever(socket.get_executor(), std::chrono::hours(1));
        co_await forever.async_wait(asio::use_awaitable);
    }

    static asio::awaitable<void> serveScripted(tcp::socket& socket, LoopbackServer::Scripted scripted,
                                               const http::request<http::string_body>& request) {
        using Behaviour = LoopbackServer::Scripted::Behaviour;
        switch (scripted.behaviour) {
        case Behaviour::hold:
            co_await holdUntilStopped(socket);
            co_return;
        case Behaviour::upgradeThenHold: {
            // The WebSocket stream borrows the socket by reference, and `async_accept` answers the
            // request that `serve` already parsed rather than reading a new one.
            boost::beast::websocket::stream<tcp::socket&> upgraded(socket);
            co_await upgraded.async_accept(request, asio::use_awaitable);
            co_await holdUntilStopped(socket);
            co_return;
        }
        case Behaviour::close: socket.close(); co_return;
        case Behaviour::raw:
            co_await asio::async_write(socket, asio::buffer(scripted.body), asio::use_awaitable);
            socket.close();
            co_return;
        case Behaviour::truncate: {
            // Example: status 503 with a 10-byte body announces Content-Length 110, writes the 10
            // bytes, then closes, so the client sees the body end 100 bytes early.
            std::string raw = "HTTP/1.1 " + std::to_string(scripted.status) + " Scripted\r\n";
            if (!scripted.contentType.empty()) raw += "Content-Type: " + scripted.contentType + "\r\n";
            raw += "Content-Length: " + std::to_string(scripted.body.size() + 100) + "\r\nConnection: close\r\n\r\n";
            raw += scripted.body;
            co_await asio::async_write(socket, asio::buffer(raw), asio::use_awaitable);
            socket.close();
            co_return;
        }
        case Behaviour::endless: {
            std::string head = "HTTP/1.1 " + std::to_string(scripted.status) + " Scripted\r\n";
            if (!scripted.contentType.empty()) head += "Content-Type: " + scripted.contentType + "\r\n";
            head += "Connection: close\r\n\r\n";
            co_await asio::async_write(socket, asio::buffer(head), asio::use_awaitable);
            // With no scripted body, each write sends 65,536 bytes of 'x'.
            const std::string chunk = scripted.body.empty() ? std::string(64 * 1024, 'x') : scripted.body;
            // Ends when the client closes the connection (the write fails) or the server stops.
            for (;;) co_await asio::async_write(socket, asio::buffer(chunk), asio::use_awaitable);
        }
        case Behaviour::reply: break;
        }
        // `status` is cast unchecked, so any number is written as given, including ones Beast has
        // no name for.
        auto response = reply(static_cast<http::status>(scripted.status), scripted.contentType, scripted.body);
        response.keep_alive(scripted.keepAlive);
        co_await http::async_write(socket, response, asio::use_awaitable);
        if (scripted.keepAlive) co_return;
        boost::system::error_code ignored;
        // The send side is shut down and the socket is not closed, so the client reads the whole
        // response up to end of stream; any shutdown error is dropped.
        socket.shutdown(tcp::socket::shutdown_send, ignored);
    }

    static asio::awaitable<void> serve(LoopbackServer& server, tcp::socket socket) {
        try {
            boost::beast::flat_buffer buffer;
            http::request<http::string_body> request;
            boost::system::error_code readError;
            co_await http::async_read(socket, buffer, request,
                                      asio::redirect_error(asio::use_awaitable, readError));
            if (readError) {
                // This compares only the category. Any parse error from Beast's HTTP error
                // category gets the 400, not just bad_method, while socket-level errors such as a
                // reset end the coroutine silently.
                if (readError.category() == http::make_error_code(http::error::bad_method).category()) {
                    auto refusal = reply(http::status::bad_request, "text/plain", "Not an HTTP request");
                    co_await http::async_write(socket, refusal, asio::use_awaitable);
                }
                co_return;
            }
            LoopbackServer::Request recorded{std::string(request.method_string()), std::string(request.target()), {},
                                             request.body()};
            // Header names are lower-cased. When a name repeats, the last value overwrites the
            // earlier ones in the map.
            for (const auto& field : request)
                recorded.headers[lower(std::string(field.name_string()))] = std::string(field.value());
            // Recorded before any reply is chosen, so `/slow`, `/close` and held scripted
            // connections are counted as well.
            server.record(recorded);

            // Drops the query before matching, so "/json?x=1" is served as "/json", and script
            // prefixes never see the query.
            std::string path = recorded.target.substr(0, recorded.target.find('?'));
            if (auto responder = server.responderFor(path)) {
                const LoopbackServer::Scripted scripted = (*responder)(recorded);
                co_await serveScripted(socket, scripted, request);
                // The connection's next request; clients here send one at a time, so none of it is read yet.
                if (scripted.behaviour == LoopbackServer::Scripted::Behaviour::reply && scripted.keepAlive)
                    co_await serve(server, std::move(socket));
                co_return;
            }
            if (path == "/slow") {
                // Holds the connection until the server stops.
                asio::steady_timer forever(socket.get_executor(), std::chrono::hours(1));
                co_await forever.async_wait(asio::use_awaitable);
                co_return;
            }
            if (path == "/close") {
                socket.close();
                co_return;
            }
            if (path == "/truncated") {
                std::string raw = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n"
                                  "Connection: close\r\n\r\n0123456789";
                co_await asio::async_write(socket, asio::buffer(raw), asio::use_awaitable);
                socket.close();
                co_return;
            }
            http::response<http::string_body> response;
            // Fixed paths are checked only after scripts, so a scripted prefix such as "/"
            // overrides every one of them.
            if (path == "/json") response = reply(http::status::ok, "application/json", R"({"ok":true,"n":7})");
            else if (path == "/fragment") response = reply(http::status::ok, "application/json", R"("bare")");
            else if (path == "/401") response = reply(http::status::unauthorized, "application/json", R"({"error":"unauthorized"})");
            else if (path == "/500") response = reply(http::status::internal_server_error, "text/plain", "boom");
            else if (path == "/html") response = reply(http::status::ok, "text/html", "<html><body>Bad gateway</body></html>");
            else if (path == "/empty") response = reply(http::status::ok, "", "");
            else if (path == "/latin1") response = reply(http::status::ok, "text/plain; charset=ISO-8859-1", "caf\xe9");
            else if (path == "/large" || path == "/large-stream") {
                // `largeBodySize` bytes of 'x', 4096 in all.
                response = reply(http::status::ok, "application/octet-stream", std::string(LoopbackServer::largeBodySize, 'x'));
                // The same body is sent with chunked transfer encoding instead of a single sized
                // block.
                if (path == "/large-stream") response.chunked(true);
            } else if (path == "/redirect") response = redirect("/json");
            else if (path == "/redirect-ftp") response = redirect("ftp://127.0.0.1/file");
            else if (path == "/redirect-loop") response = redirect("/redirect-loop");
            else if (path == "/protected") {
                auto auth = recorded.headers.find("authorization");
                // Only the exact header value "Bearer fresh" is accepted. A missing header, a
                // different token or a different case all get the 401 with "expired".
                response = auth != recorded.headers.end() && auth->second == "Bearer fresh"
                               ? reply(http::status::ok, "application/json", R"({"ok":true})")
                               : reply(http::status::unauthorized, "application/json", R"({"error":"expired"})");
            } else response = reply(http::status::ok, "application/json", R"({"ok":true})");
            co_await http::async_write(socket, response, asio::use_awaitable);
            boost::system::error_code ignored;
            // Fixed replies also shut down only the send side, so the client reads to end of
            // stream.
            socket.shutdown(tcp::socket::shutdown_send, ignored);
        } catch (const boost::system::system_error&) {
            // The client went away; nothing to answer.
        }
    }

    static asio::awaitable<void> accept(LoopbackServer& server) {
        for (;;) {
            // An error from the acceptor, for example once the server stops, throws out of this
            // loop. The completion handler given in the constructor discards that exception.
            tcp::socket socket = co_await server.acceptor_.async_accept(asio::use_awaitable);
            // Every connection runs on the same single-threaded io_context, so connection
            // coroutines interleave but never run at the same time; only the test thread competes
            // for `mutex_`.
            asio::co_spawn(server.io_, serve(server, std::move(socket)), asio::detached);
        }
    }
};

// Binding port 0 lets the system pick a free port; the next line reads back which one was chosen.
LoopbackServer::LoopbackServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    port_ = acceptor_.local_endpoint().port();
    asio::co_spawn(io_, LoopbackConnection::accept(*this), [](std::exception_ptr) {});
    // The accept coroutine is spawned before `run` starts, so `run` has work and does not return
    // at once.
    thread_ = std::thread([this] { io_.run(); });
}

LoopbackServer::~LoopbackServer() {
    // `stop` makes `run` return even while connections are held open by hour-long timers, so
    // `join` does not wait for them.
    io_.stop();
    thread_.join();
}

std::string LoopbackServer::randomBytes() {
    // The fixed seed gives the same 2,000 bytes on every run. Each byte is the low 8 bits of one
    // draw, so embedded zero bytes are possible.
    std::mt19937 bytes(7);
    std::string text(2000, '\0');
    for (char& c : text)
        c = static_cast<char>(bytes() & 0xff);
    return text;
}

std::string LoopbackServer::url(std::string_view target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so the test can inspect it while the server thread
    // keeps recording.
    return requests_;
}

std::size_t LoopbackServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void LoopbackServer::script(std::string pathPrefix, Scripted reply) {
    // Wraps the fixed reply in a responder that returns a copy of it for every request.
    script(std::move(pathPrefix), [reply](const Request&) { return reply; });
}

void LoopbackServer::script(std::string pathPrefix, Responder responder) {
    std::lock_guard lock(mutex_);
    // Scripting the same prefix again replaces the earlier responder.
    scripts_[std::move(pathPrefix)] = std::move(responder);
}

std::optional<LoopbackServer::Responder> LoopbackServer::responderFor(std::string_view path) const {
    std::lock_guard lock(mutex_);
    const Responder* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& [prefix, responder] : scripts_) {
        // Example: with prefixes "/a" and "/api", the path "/api/x" picks "/api" and "/ab" picks
        // "/a". Map keys are unique, so two matches never tie in length.
        if (path.starts_with(prefix) && (!best || prefix.size() > bestLength)) {
            best = &responder;
            bestLength = prefix.size();
        }
    }
    if (!best) return std::nullopt;
    // Returns a copy, so the responder runs after the lock is released and may call `script`
    // itself without deadlocking.
    return *best;
}

void LoopbackServer::record(Request request) {
    // Called from the server thread while tests read through `requests()`, hence the lock.
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
}

} // namespace zorvane::testing
