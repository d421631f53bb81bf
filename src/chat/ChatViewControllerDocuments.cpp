// The document source: the system document picker, and reading the picked files into pending attachments.
#include "chat/ChatViewController.h"

#include "composer/AttachmentContent.h"
#include "entry/UtilsClassChat.h"
#include "entry/WidgetFiles.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/ui/DocumentPickerViewController.h"
#include "platform/ui/ModalPresentationStyle.h"

#include <algorithm>
#include <utility>

namespace zorvane {
namespace {

// Hands the picker's answer to the screen, which need not be a picker delegate itself.
class DocumentPickerForwarder final : public DocumentPickerDelegate {
  public:
    explicit DocumentPickerForwarder(std::weak_ptr<ChatViewController> screen) : screen_(std::move(screen)) {}
    void documentPicker(DocumentPickerViewController& picker, const std::vector<URL>& urls) override {
        if (auto screen = screen_.lock()) screen->documentPicker(picker, urls);
    }
    // A cancelled pick only closes the picker: nothing is read and no preview follows.
    void documentPickerWasCancelled(DocumentPickerViewController& picker) override {
        if (picker.presentingViewController()) picker.dismiss(true);
    }

  private:
    std::weak_ptr<ChatViewController> screen_;
};

} // namespace

void ChatViewController::openDocumentPicker() {
    if (closed_) return;
    auto picker = std::make_shared<DocumentPickerViewController>(UtilsClassChat::sheard().types(),
                                                                 DocumentPickerViewController::Mode::import);
    if (!documentPickerDelegate_) documentPickerDelegate_ = std::make_shared<DocumentPickerForwarder>(weakSelf());
    picker->setDelegate(documentPickerDelegate_);
    picker->setAllowsMultipleSelection(true);
    picker->setModalPresentationStyle(ModalPresentationStyle::formSheet);
    present(picker, true);
}

void ChatViewController::documentPicker(DocumentPickerViewController& controller, const std::vector<URL>& urls) {
    if (closed_) return leavePicker(controller);
    // Files can be large: they are read and encoded on a worker, and only the result meets the screen.
    auto ids = std::make_shared<std::vector<std::string>>();
    for (std::size_t i = 0; i < std::min(urls.size(), maximumPickedDocuments); ++i) ids->push_back(generateUuID());
    auto read = [weak = weakSelf(), urls, ids, conversation = conversationUuID, hold = controller.importedFilesHold()] {
        DispatchQueue::global().async([weak, urls, ids, conversation, hold] {
            std::size_t next = 0;
            auto picked = readPickedDocuments(urls, [&] { return (*ids)[next++]; }, conversation);
            // A document that is no picture is named, not held, by its entry: the entry names a copy of the
            // widget's own, which outlives the picker's.
            for (auto& attachment : picked.attachments) {
                if (attachment.entry.mimeType.value_or("").starts_with("image/") || !attachment.entry.url) continue;
                const auto source = URL::make(attachment.entry.url->str());
                const auto kept = source ? keepOutgoingCopy(*source, attachment.entry.tempChatId.value_or(""))
                                         : std::nullopt;
                if (kept) attachment.entry.url = SharedText(kept->absoluteString());
            }
            DispatchQueue::main().async([weak, picked = std::move(picked)]() mutable {
                auto screen = weak.lock();
                if (screen && !screen->closed_) return screen->takePickedDocuments(std::move(picked));
                // No preview will send them: the copies kept for them go.
                for (const auto& attachment : picked.attachments)
                    removeOutgoingCopy(attachment.entry.tempChatId.value_or(""));
            });
        });
    };
    // The preview follows the files, so the picker is gone first.
    if (controller.presentingViewController())
        controller.dismiss(true, std::move(read));
    else
        read();
}

void ChatViewController::takePickedDocuments(PickedDocuments picked) {
    if (picked.tooMany) return showToast("Please select up to 5 documents");
    if (picked.attachments.empty()) return;
    const auto& last = picked.attachments.back().entry;
    SelectedFileDescription single{last.mimeType.value_or(""), last.fileName.value_or(""), last.fileSizes.value_or(""),
                                   last.fileLocalUri.value_or("")};
    for (auto& attachment : picked.attachments) addPendingAttachment(std::move(attachment));
    presentPickedFiles(single);
}

} // namespace zorvane
