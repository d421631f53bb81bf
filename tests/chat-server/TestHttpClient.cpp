#include "TestHttpClient.h"

#include <boost/asio/ip/address.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <array>
#include <cctype>
#include <functional>

namespace zorvane::chatserver::test {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

tcp::endpoint loopback(std::uint16_t port) { return {net::ip::make_address("127.0.0.1"), port}; }

// Runs the io_context until the operations started on it are done; their time-outs bound it.
void runToCompletion(net::io_context& ioc) {
    // After run has run out of work the context is stopped, and without restart a second call on
    // it would return at once.
    ioc.restart();
    ioc.run();
}

} // namespace

TestHttpClient::TestHttpClient(std::uint16_t port, std::chrono::milliseconds timeout)
    : port_(port), timeout_(timeout) {}

bool TestHttpClient::connect() {
    stream_.emplace(ioc_);
    // would_block only marks that no handler has run; a handler that never runs leaves the
    // connection counted as failed.
    beast::error_code result = net::error::would_block;
    stream_->expires_after(timeout_);
    stream_->async_connect(loopback(port_), [&](beast::error_code ec) { result = ec; });
    runToCompletion(ioc_);
    if (result) stream_.reset();
    return !result;
}

std::optional<TestHttpReply> TestHttpClient::request(http::verb method, std::string_view target, std::string_view token,
                                                     std::string body, std::string_view authorization) {
    if (!stream_ && !connect()) return std::nullopt;
    http::request<http::string_body> req{method, std::string(target), 11};
    req.set(http::field::host, "127.0.0.1");
    if (!token.empty()) req.set(http::field::authorization, "Bearer " + std::string(token));
    // Set after the bearer token, an explicit authorization value replaces it when both are given.
    if (!authorization.empty()) req.set(http::field::authorization, authorization);
    if (method == http::verb::post) req.set(http::field::content_type, "application/json; charset=utf-8");
    req.body() = std::move(body);
    req.prepare_payload();

    beast::error_code result = net::error::would_block;
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Large downloads parse whole up to 64 MiB instead of failing with a body-limit error.
    parser.body_limit(64 * 1024 * 1024);
    stream_->expires_after(timeout_);
    // The read starts from the write's completion handler, so one run covers both, and a failed
    // write keeps its error and skips the read.
    http::async_write(*stream_, req, [&](beast::error_code ec, std::size_t) {
        if (ec) {
            result = ec;
            return;
        }
        http::async_read(*stream_, buffer, parser, [&](beast::error_code readEc, std::size_t) { result = readEc; });
    });
    runToCompletion(ioc_);
    // Any error, expiry included, drops the connection, since a stream stopped mid-message cannot
    // carry another request.
    if (result) {
        stream_.reset();
        return std::nullopt;
    }
    auto reply = parser.release();
    if (!reply.keep_alive()) stream_.reset();
    return TestHttpReply{static_cast<int>(reply.result_int()), std::string(reply[http::field::content_type]),
                         std::move(reply.body())};
}

RawConnection::RawConnection(std::uint16_t port, std::chrono::milliseconds timeout)
    : timeout_(timeout), stream_(ioc_) {
    beast::error_code result = net::error::would_block;
    stream_.expires_after(timeout_);
    stream_.async_connect(loopback(port), [&](beast::error_code ec) { result = ec; });
    runToCompletion(ioc_);
    connected_ = !result;
}

bool RawConnection::send(std::string_view bytes) {
    beast::error_code result = net::error::would_block;
    stream_.expires_after(timeout_);
    net::async_write(stream_, net::buffer(bytes.data(), bytes.size()),
                     [&](beast::error_code ec, std::size_t) { result = ec; });
    runToCompletion(ioc_);
    return !result;
}

RawConnection::Received RawConnection::readUntilClosed() {
    Received received;
    std::array<char, 4096> chunk{};
    beast::error_code result;
    // readMore issues the next read from each completion until an error arrives, keeping even the
    // bytes delivered together with that error.
    std::function<void()> readMore = [&] {
        stream_.async_read_some(net::buffer(chunk), [&](beast::error_code ec, std::size_t n) {
            received.bytes.append(chunk.data(), n);
            if (ec) {
                result = ec;
                return;
            }
            readMore();
        });
    };
    // One expiry bounds the whole loop, not each read, so a peer that keeps sending slowly is
    // still cut off.
    stream_.expires_after(timeout_);
    readMore();
    runToCompletion(ioc_);
    // Expiry ends the reads with a different error, so closedByPeer stays false for it.
    received.closedByPeer = result == net::error::eof || result == net::error::connection_reset;
    return received;
}

std::string queryValue(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // Casting to unsigned char keeps isalnum defined and the shift in range; a space, 0x20,
    // becomes %20.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

} // namespace zorvane::chatserver::test
