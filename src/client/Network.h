#pragma once

namespace zorvane {

// The same test as Reachability, under the name the chat screen's banner uses.
class Network {
  public:
    static bool isConnectedToNetwork();
};

} // namespace zorvane
