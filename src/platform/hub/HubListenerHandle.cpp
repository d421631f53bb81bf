/*
 * Forwards a handle's calls to its listener collection through a weak pointer, so every call does
 * nothing once the collection is gone.
 */
#include "platform/hub/HubListenerHandle.h"

#include "platform/hub/HubListeners.h"

namespace zorvane {

void HubListenerHandle::remove() const {
    if (auto listeners = listeners_.lock()) listeners->remove(id_);
}

bool HubListenerHandle::isRegistered() const {
    auto listeners = listeners_.lock();
    return listeners && listeners->contains(id_);
}

ObserverToken HubListenerHandle::scoped() const {
    // The captured copy holds only the weak pointer, so the token never keeps the listeners alive.
    return ObserverToken([handle = *this] { handle.remove(); });
}

} // namespace zorvane
