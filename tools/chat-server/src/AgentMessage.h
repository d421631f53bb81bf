#pragma once

#include "records/FileDataModel.h"

#include <optional>
#include <string>
#include <vector>

namespace zorvane::chatserver {

// A message from the organisation's side (the scripted agent, or a test injecting one).
struct AgentMessage {
    std::string conversationUid;
    std::string content;
    // "text" or "file".
    std::string type = "text";
    // The seeded agent's name when absent.
    std::optional<std::string> sender;
    std::optional<std::string> caption;
    std::optional<std::string> voiceDuration;
    std::vector<FileDataModel> files;
    // Pushed with id 0 and not kept, as a misbehaving server sends a message it gave no id.
    bool withoutId = false;
};

} // namespace zorvane::chatserver
