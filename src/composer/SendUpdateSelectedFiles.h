#pragma once

#include "composer/FileDataClass.h"

#include <vector>

namespace zorvane {

// What the selected-file preview tells its presenter on Send: the entries as edited, each with the
// caption typed for it in `message`.
class SendUpdateSelectedFiles {
  public:
    virtual ~SendUpdateSelectedFiles() = default;
    virtual void setUpdatedSelectedFiles(const std::vector<FileDataClass>& filesNames) = 0;
};

} // namespace zorvane
