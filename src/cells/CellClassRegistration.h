#pragma once

#include <string_view>
#include <vector>

namespace zorvane {

// Makes the message cells and `BubbleView` known to interface files by their class names. Called by the
// loaders of the cells' nibs before they read one, so no static initialiser is needed (a static library would
// drop it). Safe to call more than once.
void registerCellClasses();

// One message cell kind: its nib (named after its class) and the reuse identifier the conversation table
// registers it under.
struct MessageCellNib {
    std::string_view nibName;
    std::string_view reuseIdentifier;
};

// The ten message cell kinds, in the order the conversation table registers them.
const std::vector<MessageCellNib>& messageCellNibs();

} // namespace zorvane
