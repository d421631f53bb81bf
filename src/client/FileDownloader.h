#pragma once

#include <string>

namespace zorvane {

// Downloads one remote file into the documents directory under a name the caller gives. Starts and
// returns at once; the outcome is a file and console lines.
class FileDownloader {
  public:
    virtual ~FileDownloader() = default;
    // `fileType` is the destination's file name. It is made one safe path component first, so an outside
    // name can neither leave the documents directory nor replace the database.
    virtual void DownlondFromUrl(const std::string& fileType, const std::string& fileUrl);
};

} // namespace zorvane
