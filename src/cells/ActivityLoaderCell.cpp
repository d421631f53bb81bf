/*
 * Binds the loading row's spinner outlet by its name in the nib.
 */
#include "cells/ActivityLoaderCell.h"

#include "platform/ui/ActivityIndicator.h"

namespace zorvane {

ActivityLoaderCell::ActivityLoaderCell() { registerOutlet("activityIndicator", activityIndicator); }

} // namespace zorvane
