#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zorvane::demo {

class DemoHost;

// Attachments as a person adds them, each a whole path through the screens: the attachment button's sheet,
// a picker that answers with the given files, the preview of the picked files (with an optional caption) and
// its Send; or the microphone button's recording panel, recording for a while (calling `progress` once the
// panel shows and each second after, so that the recording can be seen), and its Send. Each returns what went
// wrong, or nothing.
std::string attachDocuments(DemoHost& host, const std::vector<std::filesystem::path>& paths);
std::string attachPhoto(DemoHost& host, const std::filesystem::path& path, const std::string& caption);
std::string recordVoiceMessage(DemoHost& host, double seconds, const std::function<void()>& progress);

} // namespace zorvane::demo
