#include "chat/ChatViewController.h"

namespace zorvane {

// The preview screen is not there yet: picked files stay pending until the next pick session.
void ChatViewController::presentSelectedFilePreview(const SelectedFileDescription&) {}

} // namespace zorvane
