#pragma once

#include "client/Cache.h"

#include <optional>

namespace zorvane {
struct ConversationsByUUID;
}

namespace zorvane::demo {

// The size of the picture of a photo row as its header says, not as the cell keeps it (at the size it shows
// it): from the content a photo picked on this device carries, else from the bytes the widget kept of its
// download, else from the start of the file at its address, asked of the server once per address off the
// demo's loop. None when none of them says, or while the server is being asked: the row is shown at once, and
// with its size once the answer has come.
std::optional<Cache::PixelSize> ownPictureSize(const ConversationsByUUID& row);

// Gives up the asks still under way and waits for their threads: the demo ends without waiting on a slow server.
void stopAskingPictureSizes();

} // namespace zorvane::demo
