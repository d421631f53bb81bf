#pragma once

#include "platform/ui/CollectionViewCell.h"

#include <memory>
#include <string_view>

namespace zorvane {

class ImageView;
class Label;

// A picked file that is neither an image nor a PDF, as one page of the selected-file preview: the icon of
// its kind, its name and its size. Laid out by the nib of the same name in the library's bundle; the preview
// fills the three views.
class MultiFilesCVCell : public CollectionViewCell {
    ZORVANE_OBJECT(MultiFilesCVCell)
  public:
    static constexpr std::string_view nibName = "MultiFilesCVCell";

    MultiFilesCVCell();

    std::weak_ptr<Label> labelFielSize;
    std::weak_ptr<Label> labelFileName;
    std::weak_ptr<ImageView> imageFile;
};

} // namespace zorvane
