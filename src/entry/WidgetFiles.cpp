#include "entry/WidgetFiles.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <filesystem>
#include <string>

namespace zorvane {

void removeWidgetFiles(const FileManager& files) {
    const auto root = files.documentsRoot();
    if (!root) return;
    for (const auto name : widgetFolderNames) {
        const auto folder = *root / std::string(name);
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error))) continue;
        if (auto removed = files.removeItem(folder); !removed)
            Log::print("could not remove " + std::string(name) + ": " + removed.error().description());
    }
}

} // namespace zorvane
