/*
 * Forwards the connectivity test straight to Reachability and adds nothing.
 */
#include "client/Network.h"

#include "client/Reachability.h"

namespace zorvane {

bool Network::isConnectedToNetwork() { return Reachability::isConnectedToNetwork(); }

} // namespace zorvane
