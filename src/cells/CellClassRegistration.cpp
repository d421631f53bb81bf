/*
 * Makes the message cell classes and `BubbleView` known to the class registry by their static
 * class names, after the toolkit's own classes. It also lists the ten message cells' nib names and
 * reuse identifiers for the table. That list is built on the first call and shared by later ones.
 */
#include "cells/CellClassRegistration.h"

#include "cells/ActivityLoaderCell.h"
#include "cells/AudioPlayerNoLoginUserTVCell.h"
#include "cells/AudioPlayerTVCell.h"
#include "cells/BubbleView.h"
#include "cells/ConversationCellFIleForLoginUser.h"
#include "cells/ConversationCellFileNonLoginUser.h"
#include "cells/ConversationCellImageLoginUser.h"
#include "cells/ConversationCellImageNoLoginUser.h"
#include "cells/ConversationLoginUserTableViewCell.h"
#include "cells/ConversationTableViewCellNoLoginUser.h"
#include "cells/SystemsTVCell.h"
#include "platform/ui/ClassRegistry.h"
#include "toolkit/ToolkitClassRegistration.h"

#include <string>

namespace zorvane {
namespace {

// The fold expression registers each type of the pack in turn, under the name its
// `staticClassName` gives.
template <class... T> void add() { (ClassRegistry::add<T>(std::string(T::staticClassName())), ...); }

// Gives one entry per type, in the pack's order, from the type's static `nibName` and
// `reuseIdentifier`.
template <class... T> std::vector<MessageCellNib> nibs() { return {MessageCellNib{T::nibName, T::reuseIdentifier}...}; }

} // namespace

void registerCellClasses() {
    // The cells' nibs may also use the toolkit's own views.
    registerToolkitClasses();
    add<BubbleView>();
    add<ConversationLoginUserTableViewCell, ConversationTableViewCellNoLoginUser>();
    add<ConversationCellImageLoginUser, ConversationCellImageNoLoginUser>();
    add<ConversationCellFIleForLoginUser, ConversationCellFileNonLoginUser>();
    add<AudioPlayerTVCell, AudioPlayerNoLoginUserTVCell>();
    add<SystemsTVCell, ActivityLoaderCell>();
}

const std::vector<MessageCellNib>& messageCellNibs() {
    // A function-local static, built once with thread-safe initialisation. The order written here
    // is the order in which `registerMessageCells` registers the nibs.
    static const std::vector<MessageCellNib> all =
        nibs<ConversationTableViewCellNoLoginUser, ConversationLoginUserTableViewCell, ConversationCellImageNoLoginUser,
             ConversationCellImageLoginUser, ConversationCellFIleForLoginUser, ConversationCellFileNonLoginUser,
             ActivityLoaderCell, SystemsTVCell, AudioPlayerTVCell, AudioPlayerNoLoginUserTVCell>();
    return all;
}

} // namespace zorvane
