#pragma once

#include "platform/foundation/Result.h"
#include "platform/hub/HubNegotiation.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zorvane {

struct HubEndpoint;

// The negotiate request: `POST <hub>/negotiate?negotiateVersion=1` with the bearer token, following
// redirect replies and failing on error replies. Its I/O runs on the given context (the main loop's), so
// the completion arrives there. Kept apart so the shared HTTP layer can take it over later.
class HubNegotiator : public std::enable_shared_from_this<HubNegotiator> {
  public:
    using Completion = std::function<void(Result<HubNegotiation>)>;

    static constexpr int maximumRedirects = 10;
    static constexpr std::size_t maximumReplySize = 64 * 1024;

    explicit HubNegotiator(boost::asio::io_context& context) : context_(context), resolver_(context) {}

    // Calls `completion` once, unless `cancel()` comes first.
    void negotiate(std::string hubURL, std::string accessToken, Completion completion);
    void cancel();

  private:
    boost::asio::awaitable<void> run(std::string hubURL, std::string accessToken);
    boost::asio::awaitable<Result<std::string>> post(const HubEndpoint& endpoint, const std::string& accessToken);
    template <class Stream>
    boost::asio::awaitable<Result<std::string>> exchange(Stream& stream, const HubEndpoint& endpoint,
                                                         const std::string& accessToken);
    void finish(Result<HubNegotiation> result);

    boost::asio::io_context& context_;
    boost::asio::ip::tcp::resolver resolver_;
    // The connection of the request in flight, closed by `cancel()`.
    boost::beast::tcp_stream* current_ = nullptr;
    Completion completion_;
    bool cancelled_ = false;
};

} // namespace zorvane
