#pragma once

#include "HttpTypes.h"
#include "RequestTarget.h"

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/verb.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::chatserver {

// Maps a request to its handler: exact paths and path prefixes (for "/files/<name>"), each with the
// access it needs, plus the WebSocket upgrade paths. The REST handlers fill it now; the hub adds
// "POST /chatHub/negotiate" and the "/chatHub" upgrade to the same table. Filled before the server
// starts and only read afterwards, so it needs no lock; the request counts have one of their own.
class Router {
  public:
    enum class Access {
        open,
        // "Authorization: Bearer <token>" with a token the token check accepts; 401 otherwise.
        bearerToken,
    };

    using Handler = std::function<HttpResponse(const HttpRequest&, const RequestTarget&)>;
    // A handler whose answer may be a stored file, sent as it is read.
    using StreamHandler = std::function<HttpReply(const HttpRequest&, const RequestTarget&)>;
    // Takes over the connection of an upgrade request (from the client's address); the handler owns the
    // stream from then on.
    using UpgradeHandler =
        std::function<void(boost::beast::tcp_stream stream, HttpRequest request, const std::string& address)>;
    using TokenCheck = std::function<bool(std::string_view token)>;

    void setTokenCheck(TokenCheck check) { tokenCheck_ = std::move(check); }
    void add(boost::beast::http::verb method, std::string path, Access access, Handler handler);
    void addPrefix(boost::beast::http::verb method, std::string prefix, Access access, Handler handler);
    void addStreamedPrefix(boost::beast::http::verb method, std::string prefix, Access access, StreamHandler handler);
    void addUpgrade(std::string path, UpgradeHandler handler);

    // The response to a plain request: the handler's, or 400, 401, 404 or 405 with an empty body.
    HttpReply handle(const HttpRequest& request) const;
    // The handler of an upgrade request to this target, or null.
    const UpgradeHandler* upgradeHandler(std::string_view target) const;

    // Requests whose path starts with a held prefix wait, unanswered, until the prefix is released; a test
    // plays a reply still in flight with it. Any thread.
    void holdPath(std::string prefix);
    // Lets the waiting requests of `prefix` go on, in the order they came; how many.
    std::size_t releasePath(std::string_view prefix);
    // Keeps `resume` for the release when the request's path is held; false (nothing kept) otherwise.
    bool park(const HttpRequest& request, std::function<void()> resume) const;
    std::size_t parkedCount() const;

    // Requests whose path starts with a held prefix are acted on and answered at once, but the answer waits,
    // unsent, until the prefix is released: a test plays an answer that went stale on its way with it.
    void holdRepliesOf(std::string prefix);
    // Sends the waiting answers of `prefix`, in the order they were made; how many.
    std::size_t releaseRepliesOf(std::string_view prefix);
    // Keeps `send` (which sends the answer made) for the release when the request's path has its replies
    // held; false (nothing kept) otherwise.
    bool parkReply(const HttpRequest& request, std::function<void()> send) const;
    std::size_t parkedReplyCount() const;

    // The server stops: what waits is never answered.
    void dropParked();

    // Requests answered on the route of `path` (its exact path, or its prefix) since the server started,
    // whatever the answer, each counted once its handler has acted: a test counts how often a client came
    // with them. Any thread.
    std::size_t requestsTo(std::string_view path) const;
    // Every route's count, by its path.
    std::map<std::string, std::size_t, std::less<>> requestCounts() const;

    // The token of an "Authorization: Bearer <token>" header; empty when there is none.
    static std::string_view bearerToken(const HttpRequest& request);
    static HttpResponse emptyResponse(const HttpRequest& request, boost::beast::http::status status);

  private:
    struct Route {
        boost::beast::http::verb method;
        std::string path;
        bool prefix = false;
        Access access = Access::open;
        StreamHandler handler;
    };
    struct UpgradeRoute {
        std::string path;
        UpgradeHandler handler;
    };

    std::vector<Route> routes_;
    std::vector<UpgradeRoute> upgrades_;
    TokenCheck tokenCheck_;
    struct Parked {
        std::string prefix;
        std::function<void()> resume;
    };
    // Held prefixes and what waits under them: requests before they are handled, or answers after.
    struct Holds {
        std::vector<std::string> prefixes;
        std::vector<Parked> parked;
    };
    void hold(Holds& holds, std::string prefix);
    std::size_t release(Holds& holds, std::string_view prefix);
    bool park(Holds& holds, const HttpRequest& request, std::function<void()> resume) const;
    std::size_t parkedIn(const Holds& holds) const;

    // Bounded: one entry per route.
    mutable std::mutex countsMutex_;
    mutable std::map<std::string, std::size_t, std::less<>> counts_;

    mutable std::mutex heldMutex_;
    mutable Holds requests_;
    mutable Holds replies_;
};

} // namespace zorvane::chatserver
