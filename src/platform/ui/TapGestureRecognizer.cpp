/*
 * A simulated tap fires the ended state only when the recognizer can receive.
 */
#include "platform/ui/TapGestureRecognizer.h"

namespace zorvane {

bool TapGestureRecognizer::simulateTap(Point location) {
    if (!canReceive()) return false;
    fire(State::ended, location);
    return true;
}

} // namespace zorvane
