#pragma once

#include "platform/ui/CollectionViewCell.h"

#include <memory>
#include <string_view>

namespace zorvane {

class ImageView;

// A picked image as one page of the selected-file preview. Laid out by the nib of the same name in the
// library's bundle; the preview sets the image.
class MultiImageCVCell : public CollectionViewCell {
    ZORVANE_OBJECT(MultiImageCVCell)
  public:
    // The nib's name, also the reuse identifier the preview registers it under.
    static constexpr std::string_view nibName = "MultiImageCVCell";

    MultiImageCVCell();

    std::weak_ptr<ImageView> imagePreview;
};

} // namespace zorvane
