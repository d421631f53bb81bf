#pragma once

#include "platform/ui/TableViewCell.h"

#include <functional>
#include <memory>
#include <string>

namespace zorvane {

class Image;
class ImageView;
struct FileDataModel;

// A cell that shows the picture of one message. Filling clears the picture at once and sets the message's
// own picture in a block on the main queue; the block does nothing when the cell shows another message by
// then, so a reused cell never ends with a picture of the row it showed before. The picture is kept at the
// size the cell shows it, decoded off the main loop: a remote one through the image loader, a local one (its
// file's content held as base64 text) once per message and text, so that building its row again costs no
// decoding.
class MessagePictureCell : public TableViewCell {
  public:
    // The key of the message the cell was last filled with (`messageKey`); empty before the first fill.
    const std::string& shownMessageKey() const { return shownMessageKey_; }
    // Lets go of the picture still loading, if any (the screen closed): its decode gives up its turn.
    void stopPictureLoad();
    // Pictures load only while this holds (the screen showing the cell is open), always when unset: a cell
    // of a closed screen, shown, scrolled to or waiting in the reuse pool, fetches and decodes nothing more
    // and shows only what is at hand.
    std::function<bool()> loadsWhile;

  protected:
    // A file marked local shows its base64 content, any other the picture at its URL (remote image loader).
    void showPicture(const std::weak_ptr<ImageView>& imageView, std::string messageKey, const FileDataModel* file);

  private:
    std::string shownMessageKey_;
    std::weak_ptr<ImageView> pictureView_;
};

} // namespace zorvane
