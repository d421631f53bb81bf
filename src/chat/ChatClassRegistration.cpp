#include "chat/ChatClassRegistration.h"

#include "cells/CellClassRegistration.h"
#include "chat/ChatViewController.h"
#include "chat/RateUsVC.h"
#include "chat/TopicsCollectionViewCell.h"
#include "composer/ComposerClassRegistration.h"
#include "platform/ui/ClassRegistry.h"
#include "toolkit/ToolkitClassRegistration.h"

#include <string>

namespace zorvane {
namespace {

template <class... T> void add() { (ClassRegistry::add<T>(std::string(T::staticClassName())), ...); }

} // namespace

void registerChatClasses() {
    // The chat's interface files may also use the toolkit's own views, the message cells and the composer's
    // screen and cells.
    registerToolkitClasses();
    registerCellClasses();
    registerComposerClasses();
    add<ChatViewController, RateUsVC, TopicsCollectionViewCell>();
}

} // namespace zorvane
