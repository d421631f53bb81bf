#pragma once

#include "client/Cache.h"
#include "entry/CustomerSession.h"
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
// The picture is decoded on a worker in its turn of the decode budget, so a large photo never holds up the
// main loop nor decodes beside the others, and is kept and shown at the size a page shows it. Until then the
// cell shows no picture: a reused cell never shows the file it showed before, and a decode that a newer one
// (or the cell's reuse, or the customer's log-out) has overtaken gives up its turn.
class MultiImageCVCell : public CollectionViewCell {
    ZORVANE_OBJECT(MultiImageCVCell)
  public:
    // The nib's name, also the reuse identifier the preview registers it under.
    static constexpr std::string_view nibName = "MultiImageCVCell";

    MultiImageCVCell();

    std::weak_ptr<ImageView> imagePreview;

    // Shows the picture whose strict base64 text is `base64`; content that does not decode to a picture
    // shows the empty image. Nothing is decoded for a session that has ended.
    void showImage(SharedText base64,
                   std::shared_ptr<const CustomerSession> session = CustomerSession::current());

    // The pixels a page shows a picture in: a page is as wide as the screen and the picture fits it, so a
    // copy as wide as the screen's pixels is as sharp as the page can show it.
    static Cache::PixelSize shownPixels();
    // The key the preview's pictures are kept under (with their text's digest), the pages' and the single
    // view's alike, so that one decode serves both.
    static constexpr std::string_view pictureKey = "selected-file";

    void prepareForReuse() override;

  private:
    // Counts decodes, so that only the newest one's picture is shown.
    std::uint64_t displays_ = 0;
};

} // namespace zorvane
