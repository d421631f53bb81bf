#pragma once

#include "platform/foundation/URL.h"
#include "platform/hub/HttpConnectionOptions.h"
#include "platform/hub/HubConnection.h"
#include "platform/hub/HubConnectionDelegate.h"
#include "platform/hub/HubConnectionFactory.h"
#include "platform/hub/HubLogLevel.h"

#include <functional>
#include <memory>
#include <vector>

namespace zorvane {

// Collects a hub connection's settings; `build()` makes the connection (not started).
class HubConnectionBuilder {
  public:
    // The waits before the reconnect attempts after a lost connection, in seconds; then it gives up.
    static std::vector<double> defaultReconnectDelays() { return {0.0, 2.0, 10.0, 30.0}; }

    explicit HubConnectionBuilder(const URL& url);

    HubConnectionBuilder& withLogging(HubLogLevel minimumLevel);
    HubConnectionBuilder& withAutoReconnect(std::vector<double> delays = defaultReconnectDelays());
    HubConnectionBuilder& withHttpConnectionOptions(const std::function<void(HttpConnectionOptions&)>& configure);
    // Held weakly: the connection never keeps its delegate alive.
    HubConnectionBuilder& withDelegate(std::weak_ptr<HubConnectionDelegate> delegate);
    // The largest hub message taken, in bytes; a larger one is skipped and reported to the delegate.
    HubConnectionBuilder& withMaximumMessageSize(std::size_t bytes);

    std::shared_ptr<HubConnection> build() const;
    // The same settings handed to `factory` (the real client when it is empty), so a screen that builds
    // its own connection can be given a test double.
    std::shared_ptr<HubConnectionInterface> build(const HubConnectionFactory& factory) const;

  private:
    HubConnection::Configuration configuration_;
};

} // namespace zorvane
