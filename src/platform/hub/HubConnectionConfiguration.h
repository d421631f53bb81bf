#pragma once

#include "platform/hub/HttpConnectionOptions.h"
#include "platform/hub/HubLogLevel.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvane {

class HubConnectionDelegate;

// What HubConnectionBuilder collects for a hub connection.
struct HubConnectionConfiguration {
    std::string url;
    HubLogLevel minimumLogLevel = HubLogLevel::information;
    // Waits before each automatic reconnect attempt; none: a lost connection just closes.
    std::optional<std::vector<double>> reconnectDelays;
    HttpConnectionOptions httpOptions;
    std::weak_ptr<HubConnectionDelegate> delegate;
    // Send a ping after this much time without sending anything.
    double keepAliveInterval = 15.0;
    // Close with an error after this much time without hearing from the server.
    double serverTimeout = 30.0;
    // From start of an attempt to the server's handshake reply (negotiate and upgrade included).
    double handshakeTimeout = 15.0;
    std::size_t maximumMessageSize = 1024 * 1024;
};

} // namespace zorvane
