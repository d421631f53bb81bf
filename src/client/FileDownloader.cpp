/*
 * Starts a download of one URL into the documents directory and returns at once. The destination
 * path is built and the URL parsed first. The session's download task then copies the finished
 * temporary file there, and every outcome is logged to the console.
 */
#include "client/FileDownloader.h"

#include "entry/WidgetFiles.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLSession.h"

#include <filesystem>

namespace zorvane {

void FileDownloader::DownlondFromUrl(const std::string& fileType, const std::string& fileUrl) {
    auto directories = FileManager::defaultManager().urls(SearchPathDirectory::documentDirectory);
    // With no documents directory, or with a URL that does not parse, nothing starts, and the same
    // line as a failed transfer is logged with nil as its description.
    if (directories.empty()) {
        Log::print("Error took place while downloading a file. Error description: %@ nil");
        return;
    }
    const std::filesystem::path destination =
        std::filesystem::path(directories.front().path()) / FileManager::safeComponent(fileType);
    if (!URL::make(fileUrl)) {
        Log::print("Error took place while downloading a file. Error description: %@ nil");
        return;
    }
    auto task = widgetDownloadSession(FileManager::defaultManager()).downloadTask(
        fileUrl, [destination](const std::optional<URL>& location, const std::optional<HTTPURLResponse>& response,
                               const std::optional<Error>& error) {
            // A missing temporary location counts as a failure even when no error came with it.
            if (!location || error) {
                Log::print(std::string("Error took place while downloading a file. Error description: %@ ") +
                           (error ? "Optional(\"" + error->description() + "\")" : std::string("nil")));
                return;
            }
            if (response) Log::print("Successfully downloaded. Status code: " + std::to_string(response->statusCode));
            // This runs after any transfer without an error. The status is logged but not checked,
            // so the reply body is copied whatever its status code.
            auto copied = FileManager::defaultManager().copyItem(location->path(), destination);
            if (!copied) {
                Log::print("Error creating a file " + URL::fileURL(destination.string()).absoluteString() + " : " +
                           copied.error().description());
            }
        });
    // The task goes to resumeForCustomerSession to be started; this method does not wait for it.
    resumeForCustomerSession(task);
}

} // namespace zorvane
