/*
 * Reads the platform's current network flags on each call and judges whether they count as
 * connected.
 */
#include "client/Reachability.h"

#include "platform/net/NetworkReachability.h"

namespace zorvane {

bool Reachability::isConnectedToNetwork() { return NetworkReachability::isConnected(NetworkReachability::flags()); }

} // namespace zorvane
