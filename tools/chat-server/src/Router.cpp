/*
 * Answers plain HTTP requests from a route table that is searched in the order routes were added,
 * then checks bearer tokens, runs the handler and counts the request against its route. Test holds
 * sit beside this: a request or a finished answer whose path starts with a held prefix is parked
 * as a callback and run when that prefix is released. Both holds share one mutex, and the counts
 * have another.
 */
#include "Router.h"

#include <boost/beast/http/field.hpp>

#include <algorithm>
#include <iterator>

#include <strings.h>

namespace zorvane::chatserver {

namespace http = boost::beast::http;

void Router::add(http::verb method, std::string path, Access access, Handler handler) {
    routes_.push_back(Route{method, std::move(path), false, access, std::move(handler)});
}

void Router::addPrefix(http::verb method, std::string prefix, Access access, Handler handler) {
    routes_.push_back(Route{method, std::move(prefix), true, access, std::move(handler)});
}

void Router::addStreamedPrefix(http::verb method, std::string prefix, Access access, StreamHandler handler) {
    routes_.push_back(Route{method, std::move(prefix), true, access, std::move(handler)});
}

void Router::addUpgrade(std::string path, UpgradeHandler handler) {
    upgrades_.push_back(UpgradeRoute{std::move(path), std::move(handler)});
}

// The scheme is compared without regard to case, so "bearer abc" yields "abc". A header that is
// only "Bearer " yields empty, which handle() treats as no token.
std::string_view Router::bearerToken(const HttpRequest& request) {
    const auto it = request.find(http::field::authorization);
    if (it == request.end()) return {};
    const std::string_view value(it->value().data(), it->value().size());
    static constexpr std::string_view scheme = "Bearer ";
    if (value.size() <= scheme.size() || strncasecmp(value.data(), scheme.data(), scheme.size()) != 0) return {};
    return value.substr(scheme.size());
}

// prepare_payload on the empty body sets Content-Length to 0, so a kept-alive client knows where
// the reply ends.
HttpResponse Router::emptyResponse(const HttpRequest& request, http::status status) {
    HttpResponse response{status, request.version()};
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    return response;
}

HttpReply Router::handle(const HttpRequest& request) const {
    const auto target = RequestTarget::parse(std::string_view(request.target().data(), request.target().size()));
    if (!target) return emptyResponse(request, http::status::bad_request);

    // The first route whose path matches and whose method matches wins. With only GET on prefix
    // "/files/", a POST to "/files/a" gets 405 and GET "/other" gets 404.
    const Route* match = nullptr;
    bool pathKnown = false;
    for (const auto& route : routes_) {
        const bool pathMatches = route.prefix ? target->path().starts_with(route.path) : target->path() == route.path;
        if (!pathMatches) continue;
        pathKnown = true;
        if (route.method == request.method()) {
            match = &route;
            break;
        }
    }
    if (!match) return emptyResponse(request, pathKnown ? http::status::method_not_allowed : http::status::not_found);
    // Counted once the handler has acted, however it ends: a count seen means its effect is in the state.
    struct Counted {
        const Router& router;
        const std::string& path;
        ~Counted() {
            std::lock_guard lock(router.countsMutex_);
            ++router.counts_[path];
        }
    } counted{*this, match->path};

    if (match->access == Access::bearerToken) {
        const auto token = bearerToken(request);
        if (token.empty() || !tokenCheck_ || !tokenCheck_(token)) {
            return emptyResponse(request, http::status::unauthorized);
        }
    }
    // The handler's reply still needs keep-alive and Content-Length set, whichever alternative of
    // the variant it holds.
    auto reply = match->handler(request, *target);
    std::visit(
        [&](auto& response) {
            response.keep_alive(request.keep_alive());
            response.prepare_payload();
        },
        reply);
    return reply;
}

std::size_t Router::requestsTo(std::string_view path) const {
    std::lock_guard lock(countsMutex_);
    const auto found = counts_.find(path);
    return found == counts_.end() ? 0 : found->second;
}

std::map<std::string, std::size_t, std::less<>> Router::requestCounts() const {
    std::lock_guard lock(countsMutex_);
    return counts_;
}

const Router::UpgradeHandler* Router::upgradeHandler(std::string_view target) const {
    const auto parsed = RequestTarget::parse(target);
    if (!parsed) return nullptr;
    for (const auto& route : upgrades_) {
        if (route.path == parsed->path()) return &route.handler;
    }
    return nullptr;
}

} // namespace zorvane::chatserver

namespace zorvane::chatserver {

void Router::hold(Holds& holds, std::string prefix) {
    std::lock_guard lock(heldMutex_);
    holds.prefixes.push_back(std::move(prefix));
}

std::size_t Router::release(Holds& holds, std::string_view prefix) {
    // Resumes run after the lock is released, so a resume may call hold, park or release again
    // without blocking on heldMutex_.
    std::vector<Parked> released;
    {
        std::lock_guard lock(heldMutex_);
        std::erase(holds.prefixes, prefix);
        auto& parked = holds.parked;
        // The stable partition keeps the order of both groups. Entries parked under other prefixes
        // stay in front in their order, and the released ones are resumed in the order they were
        // parked.
        const auto firstReleased = std::stable_partition(parked.begin(), parked.end(),
                                                         [&](const Parked& p) { return p.prefix != prefix; });
        released.assign(std::make_move_iterator(firstReleased), std::make_move_iterator(parked.end()));
        parked.erase(firstReleased, parked.end());
    }
    for (auto& request : released) request.resume();
    return released.size();
}

bool Router::park(Holds& holds, const HttpRequest& request, std::function<void()> resume) const {
    const auto target = RequestTarget::parse(std::string_view(request.target().data(), request.target().size()));
    if (!target) return false;
    std::lock_guard lock(heldMutex_);
    // The request is filed under the first held prefix its path starts with. Only releasing that
    // same prefix resumes it.
    for (const auto& prefix : holds.prefixes) {
        if (!target->path().starts_with(prefix)) continue;
        holds.parked.push_back(Parked{prefix, std::move(resume)});
        return true;
    }
    return false;
}

std::size_t Router::parkedIn(const Holds& holds) const {
    std::lock_guard lock(heldMutex_);
    return holds.parked.size();
}

void Router::holdPath(std::string prefix) { hold(requests_, std::move(prefix)); }

std::size_t Router::releasePath(std::string_view prefix) { return release(requests_, prefix); }

bool Router::park(const HttpRequest& request, std::function<void()> resume) const {
    return park(requests_, request, std::move(resume));
}

std::size_t Router::parkedCount() const { return parkedIn(requests_); }

void Router::holdRepliesOf(std::string prefix) { hold(replies_, std::move(prefix)); }

std::size_t Router::releaseRepliesOf(std::string_view prefix) { return release(replies_, prefix); }

bool Router::parkReply(const HttpRequest& request, std::function<void()> send) const {
    return park(replies_, request, std::move(send));
}

std::size_t Router::parkedReplyCount() const { return parkedIn(replies_); }

void Router::dropParked() {
    std::vector<Parked> dropped;
    std::vector<Parked> droppedReplies;
    // The lock is declared after the vectors, so it is unlocked first. The parked callbacks are
    // then destroyed outside heldMutex_.
    std::lock_guard lock(heldMutex_);
    dropped.swap(requests_.parked);
    droppedReplies.swap(replies_.parked);
}

} // namespace zorvane::chatserver
