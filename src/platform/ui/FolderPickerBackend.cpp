/*
 * Offers every source except the camera. Documents are the regular files directly inside the
 * folder, sorted by path and returned as file URLs.
 */
#include "platform/ui/FolderPickerBackend.h"

#include <algorithm>

namespace zorvane {

bool FolderPickerBackend::isSourceTypeAvailable(ImagePickerController::SourceType sourceType) const {
    return sourceType != ImagePickerController::SourceType::camera;
}

std::vector<URL> FolderPickerBackend::documents() const {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    if (documentsFolder_) {
        // A missing or unreadable folder ends the listing quietly with no documents. An entry
        // whose type cannot be read is skipped.
        for (std::filesystem::directory_iterator it(*documentsFolder_, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->is_regular_file(typeError)) files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<URL> urls;
    for (const auto& file : files) urls.push_back(URL::fileURL(file.string()));
    return urls;
}

} // namespace zorvane
