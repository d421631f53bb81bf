#pragma once

#include <memory>
#include <string_view>

namespace zorvane {

class Bundle;
class Image;

// The image of that name from the library's own bundle, read once per name and bundle folder and then shared.
// A name the bundle has no image for gives one error line on the console (the first time) and null; cells then
// show no image.
std::shared_ptr<const Image> loadImageFromPodBundle(std::string_view named);
std::shared_ptr<const Image> loadImageFromPodBundle(std::string_view named, const Bundle& bundle);

// The image in the resource file "<named>.<ofType>" at the root of the library's bundle; null when there is none or
// it does not decode.
std::shared_ptr<const Image> loadImageFromPodBundle(std::string_view named, std::string_view ofType);

// The animated download indicator "cloudnew" of the host's bundle, decoded once per bundle folder; null when
// the host ships none.
std::shared_ptr<const Image> downloadIndicatorImage();

} // namespace zorvane
