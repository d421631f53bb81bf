#pragma once

#include "platform/foundation/SharedText.h"

#include <boost/describe/class.hpp>

#include <optional>
#include <string>

namespace zorvane {

// One attachment of a chat message.
struct FileDataModel {
    // A remote address, or the file's content as base64 text when isLocalFile is true: held once however
    // often the row is copied or its cell filled, since a photo's content is megabytes.
    std::optional<SharedText> url;
    // Extension or MIME type; picks the cell kind and icon of a file message.
    std::optional<std::string> type;
    std::optional<std::string> icon;
    // The name a tapped file is looked up and opened under in the documents directory.
    std::optional<std::string> documentName;
    std::optional<std::string> documentOriginalName;
    std::optional<bool> isLocalFile;
    // The content of a file this device sent, as base64 text, shared with the rest of the send.
    std::optional<SharedText> fileLocalUri;
    std::optional<std::string> caption;
};

BOOST_DESCRIBE_STRUCT(FileDataModel, (),
                      (url, type, icon, documentName, documentOriginalName, isLocalFile, fileLocalUri, caption))

} // namespace zorvane
