// The selected-file preview: every attachment source ends here once its files are pending.
#include "chat/ChatViewController.h"

#include "chat/ChatInterfaceFiles.h"
#include "composer/SelectedFilePreview.h"
#include "platform/foundation/Log.h"

#include <utility>

namespace zorvane {
namespace {

// The preview holds its delegate strongly while the screen holds the preview (as its presented screen), so
// the preview is handed this forwarder, which holds the screen weakly, instead of the screen itself.
class PreviewHandBack : public SendUpdateSelectedFiles {
  public:
    explicit PreviewHandBack(std::weak_ptr<ChatViewController> screen) : screen_(std::move(screen)) {}
    void setUpdatedSelectedFiles(const std::vector<FileDataClass>& filesNames) override {
        if (auto screen = screen_.lock(); screen && !screen->isClosed()) screen->setUpdatedSelectedFiles(filesNames);
    }

  private:
    std::weak_ptr<ChatViewController> screen_;
};

} // namespace

void ChatViewController::presentSelectedFilePreview(const SelectedFileDescription& single) {
    // A cancelled or empty pick leaves nothing to look at.
    if (closed_ || filesNames.empty()) return;
    auto preview = instantiateMainChatScene<SelectedFilePreview>(SelectedFilePreview::sceneIdentifier);
    if (!preview) return;
    preview->fileType = single.fileType;
    preview->fileName = single.fileName;
    preview->fileSize = single.fileSize;
    preview->fileUri = single.fileUri;
    preview->filesNames = filesNames;
    preview->delegate = std::make_shared<PreviewHandBack>(weakSelf());
    preview->setModalPresentationStyle(ModalPresentationStyle::popover);
    if (!present(preview, true)) Log::print("The selected-file preview could not be shown");
}

} // namespace zorvane
