#pragma once

namespace zorvane {

// Whether the device has a usable route to the internet at this moment: a gate asked just before an
// action that needs the network, not a monitor.
class Reachability {
  public:
    // True when the default route is reachable and needs no connection set up first; false whenever the
    // question cannot be answered.
    static bool isConnectedToNetwork();
};

} // namespace zorvane
