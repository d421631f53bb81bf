#pragma once

#include "client/Cache.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zorvane {

class Image;
class ImageView;
class View;

// The tag of the spinner a remote-image load shows over its image view.
inline constexpr int imageLoadingSpinnerTag = 100;

// What an image view shows for a picture whose address brought none, when it has no placeholder.
std::shared_ptr<const Image> failedPicture();

// Shows a spinner over the image view, then the image for the URL text from the cache or downloaded, or
// the placeholder when there is none (the failed picture without a placeholder). An address that failed
// before is not fetched again. A later call on the same image view supersedes an earlier one still
// loading, so a reused cell never ends with the image of the row it showed before; a superseded load no
// longer holds a turn to decode. The picture is the whole one (a host's image view), or, with `keptAt`,
// one kept and shown at that size (a cell's picture). With `loadsWhile`, the load is wanted only while it
// holds (the screen showing the view is open): a picture not at hand is then not fetched, and one waiting to
// decode gives up its turn once it no longer holds.
void setImage(ImageView& imageView, std::optional<std::string> with, std::shared_ptr<const Image> placeHolder,
              std::optional<Cache::PixelSize> keptAt = std::nullopt, std::function<bool()> loadsWhile = {});

// Starts a load of the image view's picture by other means: shows the spinner and answers whether the view
// still waits for this load (it is alive, no later load or `stopImageLoad` superseded it, and `loadsWhile`,
// if given, holds).
std::function<bool()> beginImageLoad(ImageView& imageView, std::function<bool()> loadsWhile = {});
// Supersedes the load running for the image view, if any, and removes its spinner; the image shown stays.
void stopImageLoad(ImageView& imageView);

// Removes every direct subview tagged as the loading spinner.
void stopActivity(View& image);

} // namespace zorvane
