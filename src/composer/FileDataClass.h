#pragma once

#include "platform/foundation/SharedText.h"

#include <boost/describe/class.hpp>

#include <optional>
#include <string>

namespace zorvane {

// One attachment the customer has picked and not sent yet. It lives only in memory, from the pick to the
// send; the JSON coding (keys = field names, absent fields left out, content as JSON text) is there for
// the host's use.
struct FileDataClass {
    // The name shown for the file.
    std::optional<std::string> fileName;
    // The size as display text ("12 bytes", "1.0 KB"); empty where the source does not measure it.
    std::optional<std::string> fileSizes;
    // "image/..." or "application/...".
    std::optional<std::string> mimeType;
    // An image's base64 content, or the address of a picked document that is not an image. Content is
    // shared with `fileLocalUri` and the upload item, never copied.
    std::optional<SharedText> url;
    // The provisional message id; the same as the upload item's tempChatID.
    std::optional<std::string> tempChatId;
    // The content as base64 text, for every kind of file; shared with the upload item and the preview.
    std::optional<SharedText> fileLocalUri;
    // The caption typed for this file in the preview; absent until then.
    std::optional<std::string> message;
};

BOOST_DESCRIBE_STRUCT(FileDataClass, (), (fileName, fileSizes, mimeType, url, tempChatId, fileLocalUri, message))

} // namespace zorvane
