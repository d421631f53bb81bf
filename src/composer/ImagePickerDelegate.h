#pragma once

#include "composer/FileDataClass.h"
#include "records/UploadFilesDataModel.h"

#include <memory>
#include <vector>

namespace zorvane {

class Image;

// Hears the photos an `ImagePicker` hands over (held weakly): the images, and for each one its entry and
// upload item, at the same position in the three lists and in the order the photos were selected.
class ImagePickerDelegate {
  public:
    virtual ~ImagePickerDelegate() = default;
    virtual void didSelectImages(const std::vector<std::shared_ptr<const Image>>& images,
                                 const std::vector<FileDataClass>& withFileData,
                                 const std::vector<UploadFilesDataModel>& fileUploadArrayList) = 0;
};

} // namespace zorvane
