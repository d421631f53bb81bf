#pragma once

#include "platform/net/Transport.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::testing {

// Hands every transfer to another transport after two test-only changes: a URL that begins with a routed
// root (the longest that matches) is moved under its replacement root, so the host service's fixed HTTPS
// root can be answered by a loopback server; and, when set, the whole-transfer limit is shortened, so a
// slow reply runs past it in a fraction of a second. Configure it before the first transfer.
class RoutedTransport final : public Transport {
  public:
    explicit RoutedTransport(std::shared_ptr<Transport> inner) : inner_(std::move(inner)) {}

    void route(std::string from, std::string to) { routes_.emplace_back(std::move(from), std::move(to)); }
    void limitTransfersTo(double seconds) { timeout_ = seconds; }

    TransferID start(TransportRequest request, Done done) override {
        const std::pair<std::string, std::string>* best = nullptr;
        for (const auto& route : routes_) {
            if (request.request.url.starts_with(route.first) && (!best || route.first.size() > best->first.size()))
                best = &route;
        }
        if (best) request.request.url = best->second + request.request.url.substr(best->first.size());
        if (timeout_) {
            request.limits.timeout = *timeout_;
            request.request.timeoutInterval = *timeout_;
        }
        return inner_->start(std::move(request), std::move(done));
    }
    void cancel(TransferID id) override { inner_->cancel(id); }
    void shutdown() override { inner_->shutdown(); }

  private:
    std::shared_ptr<Transport> inner_;
    std::vector<std::pair<std::string, std::string>> routes_;
    std::optional<double> timeout_;
};

} // namespace zorvane::testing
