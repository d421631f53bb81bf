#pragma once

namespace zorvane::demo {

// Ctrl-C (SIGINT) ends the demo as /quit does: the signal only raises a flag, which the demo's turns read, so
// the chat screen closes and the inside server stops as usual. A second Ctrl-C before the demo has ended ends
// it at once, as the signal does by default.
void catchInterrupt();
bool interruptRequested();

} // namespace zorvane::demo
