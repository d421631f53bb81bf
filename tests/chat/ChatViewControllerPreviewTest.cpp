/*
 * Checks the preview sheet the chat presents for attachments that have been picked but not yet
 * sent. With manual workers, `tap` runs the whole chain itself: it fires the button, lets the
 * transition time pass, drains the loop, runs the queued worker jobs, then drains again for what
 * they post back. The tests cover an empty pick showing nothing, Send uploading every file with
 * its own caption, and Back discarding them.
 */
#include "ChatScreenFixture.h"

#include "composer/SelectedFilePreview.h"
#include "platform/foundation/Base64.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"

namespace zorvane {
namespace {

class ChatPreviewTest : public testing::ChatScreenTest {
  protected:
    // The Send builds its rows on a worker; the test runs that work itself.
    ChatPreviewTest() : ChatScreenTest({.manualWorkers = true}) {}
    void pick(const std::vector<std::string>& ids) {
        // Each id becomes "<id>.txt", with a base64 body of "of <id>" and the id as its
        // tempChatId.
        for (const auto& id : ids)
            screen->addPendingAttachment(makePendingAttachment(
                {.fileName = id + ".txt", .fileSizes = "5 bytes", .mimeType = "application/txt",
                 .base64 = Base64::encode("of " + id)},
                id, "CONV"));
    }
    std::shared_ptr<SelectedFilePreview> shown() const {
        // nullptr when nothing is presented, or when what is presented is not a preview.
        return std::dynamic_pointer_cast<SelectedFilePreview>(screen->presentedViewController());
    }
    // Presents the preview and lets its presentation finish.
    std::shared_ptr<SelectedFilePreview> present(const ChatViewController::SelectedFileDescription& single = {}) {
        screen->presentSelectedFilePreview(single);
        // The transition time must pass before the preview counts as presented.
        env.advance(ViewController::transitionDuration);
        env.runUntilIdle();
        return shown();
    }
    void tap(SelectedFilePreview& preview, const std::string& title) {
        std::vector<std::shared_ptr<View>> views{preview.view()};
        // Iterative stack: unlike buttonTitled, the last-pushed subview is searched first.
        while (!views.empty()) {
            auto view = views.back();
            views.pop_back();
            if (auto button = std::dynamic_pointer_cast<Button>(view); button && button->currentTitle() == title) {
                button->sendActions(Control::touchUpInside);
                env.advance(ViewController::transitionDuration);
                env.runUntilIdle();
                // Send builds its rows on a worker; the second drain delivers what that job posts
                // back.
                env.workers().runAll();
                env.runUntilIdle();
                return;
            }
            for (const auto& sub : view->subviews()) views.push_back(sub);
        }
        ADD_FAILURE() << "no button " << title;
    }
};

TEST_F(ChatPreviewTest, NothingPendingShowsNoPreview) {
    open();
    // The description alone presents nothing when no attachment is pending.
    present({.fileType = "application/pdf", .fileName = "a.pdf"});
    EXPECT_FALSE(screen->presentedViewController());
}

TEST_F(ChatPreviewTest, ThePreviewShowsThePendingFilesAndItsSendUploadsThemWithTheirCaptions) {
    auto& chat = open();
    connectAndOpen();
    pick({"A", "B"});
    // It names only B, yet the preview lists both pending files in pick order.
    auto preview = present({.fileType = "application/txt", .fileName = "B.txt", .fileSize = "5 bytes", .fileUri = ""});
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->modalPresentationStyle(), ModalPresentationStyle::popover);
    EXPECT_EQ(preview->fileType, "application/txt");
    EXPECT_EQ(preview->fileName, "B.txt");
    ASSERT_EQ(preview->filesNames.size(), 2u);
    EXPECT_EQ(preview->filesNames[1].tempChatId, "B");

    // The typed caption goes to the first file only; B's caption is empty or absent.
    preview->tvMessage.lock()->userTypes("for A");
    tap(*preview, "Send");
    EXPECT_FALSE(screen->presentedViewController());
    ASSERT_EQ(api->uploadRequests.size(), 1u);
    const auto& files = api->uploadRequests[0].files;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].tempChatID, "A");
    EXPECT_EQ(files[0].caption, "for A");
    EXPECT_EQ(files[1].caption.value_or(""), "");
    // Rows are newest first, so B is shown above A.
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"B.txt", "A.txt"}));
    EXPECT_TRUE(chat.filesNames.empty());
    // A second pick gets a preview of its own files only.
    pick({"C"});
    auto next = present();
    ASSERT_TRUE(next);
    ASSERT_EQ(next->filesNames.size(), 1u);
    EXPECT_EQ(next->filesNames[0].tempChatId, "C");
}

TEST_F(ChatPreviewTest, BackDropsThePendingFiles) {
    auto& chat = open();
    pick({"A"});
    auto preview = present();
    ASSERT_TRUE(preview);
    tap(*preview, "Back");
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_TRUE(chat.filesNames.empty());
    EXPECT_TRUE(chat.fileUploadArrayList.empty());
    EXPECT_TRUE(api->uploadRequests.empty());
}

} // namespace
} // namespace zorvane
