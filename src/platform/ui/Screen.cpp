/*
 * Hands out the one main screen, created with default bounds and scale on first use.
 */
#include "platform/ui/Screen.h"

namespace zorvane {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

} // namespace zorvane
