#pragma once

namespace zorvane {

enum class HubConnectionState {
    disconnected,
    connecting,
    connected,
    // Between a lost connection and the end of automatic reconnect (waiting or trying).
    reconnecting,
};

} // namespace zorvane
