#pragma once

namespace zorvane {

// How a presented controller covers its presenter. Only full screen hides the presenter (and so sends it
// the disappearance callbacks); headless, every style fills the presenter's window.
enum class ModalPresentationStyle { fullScreen, pageSheet, formSheet, popover, overFullScreen, automatic };

} // namespace zorvane
