#include "Interrupt.h"

#include <csignal>

namespace zorvane::demo {
namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) { interrupted = 1; }

} // namespace

void catchInterrupt() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // The handler is taken down once it has run: the next Ctrl-C has the default effect.
    action.sa_flags = SA_RESETHAND;
    ::sigaction(SIGINT, &action, nullptr);
}

bool interruptRequested() { return interrupted != 0; }

} // namespace zorvane::demo
