#include "composer/MultiImageCVCell.h"

#include "platform/ui/ImageView.h"

namespace zorvane {

MultiImageCVCell::MultiImageCVCell() { registerOutlet("imagePreview", imagePreview); }

} // namespace zorvane
