/*
 * Ties the cell's three views to the outlets its nib names.
 */
#include "composer/MultiFilesCVCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace zorvane {

MultiFilesCVCell::MultiFilesCVCell() {
    // The outlet strings must match the nib's names exactly, as spelled.
    registerOutlet("labelFielSize", labelFielSize);
    registerOutlet("labelFileName", labelFileName);
    registerOutlet("imageFile", imageFile);
}

} // namespace zorvane
