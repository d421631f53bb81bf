#pragma once

#include "platform/hub/HubConnectionConfiguration.h"
#include "platform/hub/HubConnectionInterface.h"

#include <functional>
#include <memory>

namespace zorvane {

// Makes the connection a HubConnectionBuilder has configured; tests hand a screen one that makes a
// recording double. An empty factory means the real client (HubConnection::make).
using HubConnectionFactory = std::function<std::shared_ptr<HubConnectionInterface>(HubConnectionConfiguration)>;

} // namespace zorvane
