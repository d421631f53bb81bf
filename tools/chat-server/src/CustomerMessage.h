#pragma once

#include "records/FileDataModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::chatserver {

// A message the customer sent, as the hub hands it to ChatState.
struct CustomerMessage {
    std::string conversationUid;
    std::string content;
    // "text", "file" or "welcomeMessage".
    std::string type = "text";
    std::optional<std::string> tempChatId;
    std::optional<std::string> caption;
    std::optional<std::string> voiceDuration;
    std::optional<std::int64_t> topicId;
    // Attachments by their stored names (documentName); ChatState fills in the download address.
    std::vector<FileDataModel> files;
};

} // namespace zorvane::chatserver
