/*
 * Runs one document pick. select toggles indices into the offered list, and the pick ends only
 * once, through finish, cancel or deliver, all guarded by finished_. In import mode, finish copies
 * the chosen files into a temporary inbox whose shared pointer deletes the folder when the last
 * holder lets go.
 */
#include "platform/ui/DocumentPickerViewController.h"

#include "platform/foundation/FileManager.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/PickerBackend.h"

#include <cstdlib>

namespace zorvane {

namespace {

// A fresh folder for one pick's copies, removed with everything in it when the last hold goes.
std::shared_ptr<const std::filesystem::path> makeInbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvane-inbox-XXXXXX").string();
    // mkdtemp fills in the X's in place and creates the folder. If it fails there is no inbox, and
    // the import yields no copies.
    if (::mkdtemp(pattern.data()) == nullptr) return nullptr;
    return std::shared_ptr<const std::filesystem::path>(new std::filesystem::path(pattern), [](const std::filesystem::path* path) {
        std::error_code ignored;
        std::filesystem::remove_all(*path, ignored);
        delete path;
    });
}

} // namespace

DocumentPickerViewController::~DocumentPickerViewController() = default;

std::vector<URL> DocumentPickerViewController::items() const { return PickerBackend::shared()->documents(); }

bool DocumentPickerViewController::select(std::size_t index) {
    assertMainThread();
    if (finished_ || index >= items().size()) return false;
    if (auto it = std::find(selected_.begin(), selected_.end(), index); it != selected_.end()) {
        selected_.erase(it);
        return true;
    }
    // Without multiple selection the new index replaces the old one. The selection keeps its
    // order, and that order is the order of delivery.
    if (!allowsMultipleSelection_) selected_.clear();
    selected_.push_back(index);
    return true;
}

std::vector<URL> DocumentPickerViewController::importCopies(const std::vector<URL>& originals) {
    // The inbox is made on the first import and then reused. It lives as long as the picker or any
    // copy of importedFilesHold.
    if (!inbox_) inbox_ = makeInbox();
    std::vector<URL> copies;
    if (!inbox_) return copies;
    auto& files = FileManager::defaultManager();
    for (std::size_t i = 0; i < originals.size(); ++i) {
        // One folder per document, so two documents of the same name never meet.
        const auto folder = *inbox_ / std::to_string(i);
        const auto copy = folder / FileManager::safeComponent(originals[i].lastPathComponent());
        if (files.createDirectory(folder, true) && files.copyItem(originals[i].path(), copy))
            copies.push_back(URL::fileURL(copy.string()));
    }
    return copies;
}

void DocumentPickerViewController::finish() {
    if (finished_) return;
    auto offered = items();
    std::vector<URL> picked;
    // Indices are checked again here because the backend's list is read afresh and may have shrunk
    // since select.
    for (std::size_t index : selected_)
        if (index < offered.size()) picked.push_back(offered[index]);
    deliver(mode_ == Mode::import ? importCopies(picked) : picked);
}

void DocumentPickerViewController::cancel() {
    assertMainThread();
    // exchange sets finished_ and returns its old value, so only the first of cancel or deliver
    // reaches the delegate. self keeps the picker alive if the delegate drops its last hold.
    if (std::exchange(finished_, true)) return;
    auto self = shared_from_this();
    if (auto d = delegate()) d->documentPickerWasCancelled(*this);
}

bool DocumentPickerViewController::deliver(std::vector<URL> urls) {
    assertMainThread();
    if (std::exchange(finished_, true)) return false;
    auto self = shared_from_this();
    if (auto d = delegate()) d->documentPicker(*this, urls);
    return true;
}

void DocumentPickerViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    PickerBackend::shared()->pickerDidAppear(*this);
}

} // namespace zorvane
