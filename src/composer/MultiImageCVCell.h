#pragma once

#include "platform/foundation/SharedText.h"
#include "platform/ui/CollectionViewCell.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace zorvane {

class ImageView;

// A picked image as one page of the selected-file preview. Laid out by the nib of the same name in the
// library's bundle.
//
// The picture is decoded on a worker, so a large photo never holds up the main loop, and shown when it
// comes back. Until then the cell shows no picture: a reused cell never shows the file it showed before,
// and a decode that a newer one (or the cell's reuse) has overtaken is dropped.
class MultiImageCVCell : public CollectionViewCell {
    ZORVANE_OBJECT(MultiImageCVCell)
  public:
    // The nib's name, also the reuse identifier the preview registers it under.
    static constexpr std::string_view nibName = "MultiImageCVCell";

    MultiImageCVCell();

    std::weak_ptr<ImageView> imagePreview;

    // Shows the picture whose strict base64 text is `base64`; content that does not decode to a picture
    // shows the empty image.
    void showImage(SharedText base64);

    void prepareForReuse() override;

  private:
    // Counts decodes, so that only the newest one's picture is shown.
    std::uint64_t displays_ = 0;
};

} // namespace zorvane
