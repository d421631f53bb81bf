#pragma once

#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>
#include <string_view>

namespace zorvane {

class Image;
class ImageView;
struct FileDataModel;

// The picture of a local image message (its file's content held as base64 text), decoded once per message and
// then kept, so that building its row again costs no decoding. Null when the text is empty or not base64.
std::shared_ptr<const Image> localMessagePicture(const std::string& messageKey, std::string_view base64);

// A cell that shows the picture of one message. Filling clears the picture at once and sets the message's
// own picture in a block on the main queue; the block does nothing when the cell shows another message by then,
// so a reused cell never ends with a picture of the row it showed before.
class MessagePictureCell : public TableViewCell {
  public:
    // The key of the message the cell was last filled with (`messageKey`); empty before the first fill.
    const std::string& shownMessageKey() const { return shownMessageKey_; }

  protected:
    // A file marked local shows its base64 content, any other the picture at its URL (remote image loader).
    void showPicture(const std::weak_ptr<ImageView>& imageView, std::string messageKey, const FileDataModel* file);

  private:
    std::string shownMessageKey_;
};

} // namespace zorvane
