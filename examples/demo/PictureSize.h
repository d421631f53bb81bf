#pragma once

#include "client/Cache.h"

#include <optional>

namespace zorvane {
struct ConversationsByUUID;
}

namespace zorvane::demo {

// The size of the picture of a photo row as its header says, not as the cell keeps it (at the size it shows
// it): from the content a photo picked on this device carries, else from the bytes the widget kept of its
// download, else from the start of the file at its address, asked of the server once per address. None when
// none of them says.
std::optional<Cache::PixelSize> ownPictureSize(const ConversationsByUUID& row);

} // namespace zorvane::demo
