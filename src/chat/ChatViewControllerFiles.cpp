#include "chat/ChatViewController.h"
#include "client/DownloadReplies.h"

#include "cells/MessageCellParts.h"
#include "cells/MessageCellTexts.h"
#include "chat/ChatRowBuilder.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionTask.h"
#include "platform/ui/PreviewController.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace zorvane {
namespace {

constexpr std::string_view downloadFailedText = "The file could not be downloaded.";

// FNV-1a: a stable name for an address, the same on every run.
std::string addressHash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
    return out;
}

bool isRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error));
}

// Why a finished download brought no file to keep, in words for a console line (no address, no name: the
// address may hold a token and the name is the customer's); none when it did.
std::optional<std::string> downloadFailureCause(const std::optional<URL>& location,
                                                const std::optional<HTTPURLResponse>& response,
                                                const std::optional<Error>& error,
                                                const std::filesystem::path& destination) {
    // The transfer's own texts name a stall, the size limit, a time-out or a refused link.
    if (error) return error->message;
    if (!response) return std::string("no reply");
    if (response->statusCode < 200 || response->statusCode > 299)
        return "the server answered with status " + std::to_string(response->statusCode);
    if (isWebPageInsteadOf(*response, destination)) return std::string("the server answered with a web page");
    if (!location) return std::string("no file arrived");
    return std::nullopt;
}

// The preview shows one item: the file opened last, under the document's own name rather than its copy's.
class FilePreviewSource : public PreviewControllerDataSource {
  public:
    FilePreviewSource(URL item, std::string title) : item_(std::move(item)), title_(std::move(title)) {}
    int numberOfPreviewItems(PreviewController&) override { return 1; }
    std::optional<URL> previewItem(PreviewController&, int) override { return item_; }
    std::optional<std::string> previewItemTitle(PreviewController&, int) override {
        if (title_.empty()) return std::nullopt;
        return title_;
    }

  private:
    URL item_;
    std::string title_;
};

} // namespace

std::optional<std::filesystem::path> ChatViewController::localCopyPath(const ConversationsByUUID& row) const {
    const auto* file = firstFile(row);
    if (!file || !file->documentName || file->documentName->empty()) return std::nullopt;
    // Only the current owner's folder: a copy kept for anyone else is never theirs to see.
    const auto folder = ownWidgetFolder(services_.fileManager(), downloadsFolderName);
    if (!folder) return std::nullopt;
    // Each message has its own copy, so two files of the same name never stand in for each other; its address
    // names the server, whose ids another server may give again.
    const std::string message = row.id != 0 ? "id" + std::to_string(row.id) + "-" : std::string();
    return *folder / FileManager::safeComponent(message + addressHash(file->url.value_or("")) + "-" +
                                                *file->documentName);
}

void ChatViewController::didSelectRow(TableView&, const IndexPath& indexPath) {
    // A closed screen (one whose customer has logged out included) stays shown, but a tap on it fetches,
    // writes and shows nothing.
    if (closed_) return;
    const auto index = static_cast<std::size_t>(indexPath.row);
    if (indexPath.row < 0 || index >= conversationArrayList.size()) return;
    const auto& row = conversationArrayList[index];
    if (row.isFailed.value_or(false)) return; // re-sent from its own control
    if (row.type != "file") {
        Log::print("file not click");
        return;
    }
    const auto* file = firstFile(row);
    if (!file || !file->url || file->url->empty()) return;
    const auto key = messageKey(row);
    // A download of this message runs, or a preview is on show: the tap is not for now.
    if (std::ranges::find(downloadingKeys_, key) != downloadingKeys_.end() || presentedViewController()) return;
    auto destination = localCopyPath(row);
    if (!destination) {
        Log::print("File not found");
        return;
    }
    auto& files = services_.fileManager();
    if (files.fileExists(*destination)) {
        if (isRegularFile(*destination)) presentPreview(*destination, shownFileName(row));
        else Log::print("File not found");
        return;
    }
    if (file->isLocalFile.value_or(false)) {
        // Picked on this device and not uploaded yet: its content travels with the message.
        auto bytes = Base64::decode(*file->url);
        if (!bytes) return;
        (void)files.createDirectory(destination->parent_path(), true);
        if (auto written = files.write(*bytes, *destination, true); !written) {
            Log::print("error saving file: " + written.error().description());
            showToast(std::string(downloadFailedText));
            return;
        }
        presentPreview(*destination, shownFileName(row));
        return;
    }
    const auto address = URL::make(*file->url);
    if (!address || (address->scheme() != "http" && address->scheme() != "https")) {
        Log::print("File not found");
        return;
    }
    setDownloading(key, true);
    fileDownload(*file->url, *destination, key, shownFileName(row));
}

std::optional<std::string> ChatViewController::downloadFailure(const std::string& messageKey) const {
    const auto found = downloadFailures_.find(messageKey);
    if (found == downloadFailures_.end()) return std::nullopt;
    return found->second;
}

void ChatViewController::setDownloading(const std::string& messageKey, bool isDownloading) {
    if (isDownloading) {
        downloadingKeys_.push_back(messageKey);
        downloadFailures_.erase(messageKey);
    } else {
        std::erase(downloadingKeys_, messageKey);
    }
    auto index = indexOfMessageKey(conversationArrayList, messageKey);
    if (!index) return;
    conversationArrayList.modify(*index, [&](ConversationsByUUID& row) { row.isDownloading = isDownloading; });
    reloadRow(*index);
}

void ChatViewController::fileDownload(const std::string& url, const std::filesystem::path& destination,
                                      const std::string& messageKey, const std::string& documentName) {
    auto task = widgetDownloadSession(services_.fileManager()).downloadTask(
        url, [weak = weakSelf(), destination, messageKey, documentName](const std::optional<URL>& location,
                                                          const std::optional<HTTPURLResponse>& response,
                                                          const std::optional<Error>& error) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->setDownloading(messageKey, false);
            // A file that comes after its customer's log-out is theirs: it is not kept for the next customer.
            if (screen->uploads_->hasEnded()) return;
            const auto cause = downloadFailureCause(location, response, error, destination);
            if (cause) {
                Log::print("File now download");
                Log::print("The download failed: " + *cause);
                screen->downloadFailures_[messageKey] = *cause;
                if (!screen->closed_) screen->showToast(std::string(downloadFailedText));
                return;
            }
            // Written beside its final name and renamed, so a copy is never half there.
            auto& files = screen->services_.fileManager();
            (void)files.createDirectory(destination.parent_path(), true);
            // Shortened like any name, so that a copy's name of the longest length still has a partial one.
            const auto partial =
                destination.parent_path() / FileManager::safeComponent(destination.filename().string() + ".part");
            (void)files.removeItem(partial);
            // What the file system said, without the paths (they hold the document's name).
            std::string notStored;
            if (auto moved = files.moveItem(std::filesystem::path(location->path()), partial); !moved) {
                const auto& text = moved.error().message;
                const auto colon = text.rfind(": ");
                notStored = colon == std::string::npos ? std::string("it could not be moved") : text.substr(colon + 2);
            } else if (std::error_code renamed; std::filesystem::rename(partial, destination, renamed), renamed) {
                notStored = renamed.message();
            }
            if (!isRegularFile(destination)) {
                (void)files.removeItem(partial);
                Log::print("File now download");
                const auto why = "the file could not be stored: " +
                                 (notStored.empty() ? std::string("it is not a plain file") : notStored);
                Log::print("The download failed: " + why);
                screen->downloadFailures_[messageKey] = why;
                if (!screen->closed_) screen->showToast(std::string(downloadFailedText));
                return;
            }
            Log::print("File download successfully");
            if (!screen->closed_ && !screen->presentedViewController()) screen->presentPreview(destination, documentName);
        });
    resumeForCustomerSession(task);
}

void ChatViewController::presentPreview(const std::filesystem::path& file, const std::string& title) {
    if (closed_) return;
    previewItem = URL::fileURL(file.string());
    previewSource_ = std::make_shared<FilePreviewSource>(*previewItem, title);
    auto preview = std::make_shared<PreviewController>();
    preview->setDataSource(previewSource_);
    present(preview, true);
}

} // namespace zorvane
