/*
 * Tests how the chat screen picks and sends documents. Files are written into a scratch folder and
 * handed to the screen as if a picker had returned them. Worker tasks and the main loop are then
 * stepped by hand, so each test can check the state before and after the background reads and
 * store writes. A derived fixture sends two picked documents and reads the stored rows by their
 * failed flag. It checks that rows show at Send, that a worker stores them before the upload, and
 * that they come back failed with their copies when the in-flight records are dropped before the
 * worker runs.
 */
#include "ChatScreenFixture.h"

#include "cells/CellImages.h"
#include "cells/ConversationCellFIleForLoginUser.h"
#include "chat/UploadsInFlight.h"
#include "entry/WidgetFiles.h"
#include "entry/UtilsClassChat.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "toolkit/EventBus.h"
#include "platform/ui/DocumentPickerViewController.h"
#include "platform/runloop/ManualExecutor.h"

#include <fstream>

namespace zorvane {
namespace {

class ChatDocumentsTest : public testing::ChatScreenTest {
  protected:
    // With manualWorkers set, worker tasks stay queued until env.workers().runAll(), which lets a
    // test check the state left between the main loop and the worker.
    ChatDocumentsTest() : ChatScreenTest({.manualWorkers = true}) {}

    // Binary mode keeps bytes such as the PNG header's \r\n unchanged; the stream is a temporary,
    // so it is flushed and closed before the URL is returned.
    URL write(const std::string& name, std::string_view content) {
        std::ofstream(folder.file(name), std::ios::binary) << content;
        return URL::fileURL(folder.file(name));
    }
    // Builds a picker with the screen's own types and import mode and calls the delegate method
    // with the URLs directly, without any picker UI.
    void hand(const std::vector<URL>& urls) {
        DocumentPickerViewController picker(UtilsClassChat::sheard().types(),
                                            DocumentPickerViewController::Mode::import);
        screen->documentPicker(picker, urls);
    }
    testing::ScratchDirectory folder;
};

TEST_F(ChatDocumentsTest, ThePickerOffersTheWidgetsTypesForSeveralImportedFiles) {
    auto& chat = open();
    chat.openDocumentPicker();
    env.runUntilIdle();
    auto picker = std::dynamic_pointer_cast<DocumentPickerViewController>(chat.presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->documentTypes(), UtilsClassChat::sheard().types());
    EXPECT_EQ(picker->mode(), DocumentPickerViewController::Mode::import);
    EXPECT_TRUE(picker->allowsMultipleSelection());
}

TEST_F(ChatDocumentsTest, PickedFilesAreReadOffTheMainLoopAndBecomePendingPairsInOrder) {
    auto& chat = open();
    // gone.txt is never written, so its URL names no file; the two pending entries expected below
    // show that such a file is dropped and the others keep their order.
    hand({write("a.pdf", "%PDF-1.4"), URL::fileURL(folder.file("gone.txt")), write("p.png", "\x89PNG\r\n\x1A\n..")});
    env.runUntilIdle();
    EXPECT_TRUE(chat.filesNames.empty()); // nothing read on the main loop
    // Only after the worker tasks run and the loop takes their results do the lists fill.
    env.workers().runAll();
    env.runUntilIdle();
    ASSERT_EQ(chat.filesNames.size(), 2u);
    ASSERT_EQ(chat.fileUploadArrayList.size(), 2u);
    EXPECT_EQ(chat.filesNames[0].fileName, "a.pdf");
    EXPECT_EQ(chat.filesNames[1].mimeType, "image/png");
    // Each name entry and its upload entry share one tempChatId, and the two files get different
    // ones.
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(chat.filesNames[i].tempChatId, chat.fileUploadArrayList[i].tempChatID);
    EXPECT_NE(chat.filesNames[0].tempChatId, chat.filesNames[1].tempChatId);
    EXPECT_EQ(chat.fileUploadArrayList[0].conversationUId, chat.conversationUuID);
}

TEST_F(ChatDocumentsTest, APickedDocumentGoesOutUnderItsOwnExtensionAndACsvShowsAsACsvRow) {
    auto& chat = open();
    hand({write("Figures.CSV", "a,b\n1,2\n"), write("deck.pptx", "PK\x03\x04 slides")});
    env.workers().runAll();
    env.runUntilIdle();
    ASSERT_EQ(chat.fileUploadArrayList.size(), 2u);
    // The type comes from the extension in lower case: Figures.CSV gives application/csv and
    // deck.pptx gives application/pptx.
    EXPECT_EQ(chat.fileUploadArrayList[0].contentType, "application/csv");
    EXPECT_EQ(chat.fileUploadArrayList[1].contentType, "application/pptx");

    // Posting this event is what the preview's Send does; the workers and the loop then run so
    // that the rows are stored and drawn.
    EventBus::shared().post("CalledAfterSelectedPreviewSend");
    env.workers().runAll();
    env.runUntilIdle();
    auto table = chat.chatTableView.lock();
    // Newest first: the CSV, picked first, is the second row.
    auto csvRow = std::dynamic_pointer_cast<ConversationCellFIleForLoginUser>(table->cellForRow({1, 0}));
    ASSERT_TRUE(csvRow) << "the customer's own CSV is a document row";
    EXPECT_EQ(csvRow->lblFileName.lock()->text(), "Figures.CSV");
    // The row uses the bundle's csv icon even though the extension is upper case.
    EXPECT_EQ(csvRow->ivImageFIleIcon.lock()->image(), loadImageFromPodBundle("csv"));
}

// The preview's Send of documents: shown at once; the loop leaves their store writes to a worker (which may wait
// for another row's content and for the disk), and a record beside each copy keeps the Send until then.
class ChatDocumentSendTest : public ChatDocumentsTest {
  protected:
    // Returns after Send but before any worker runs, once it has checked that the rows already
    // show and the store is still empty.
    ChatViewController& sendPicked() {
        auto& chat = open();
        hand({write("report.pdf", "%PDF-1.4 report"), write("notes.txt", "notes")});
        env.workers().runAll();
        env.runUntilIdle();
        EXPECT_EQ(chat.filesNames.size(), 2u);
        EventBus::shared().post("CalledAfterSelectedPreviewSend");
        // Rows read newest first, so notes.txt, picked second, comes first.
        EXPECT_EQ(rowContents(), (std::vector<std::string>{"notes.txt", "report.pdf"})) << "not shown at Send";
        EXPECT_TRUE(store->getAllConversation("CONV").empty()) << "stored on the loop";
        return chat;
    }
    std::vector<std::string> stored(bool failed) const {
        std::vector<std::string> names;
        // A row with no isFailed value counts as not failed.
        for (const auto& row : store->getAllConversation("CONV"))
            if (row.isFailed.value_or(false) == failed) names.push_back(row.content.value_or(""));
        return names;
    }
};

TEST_F(ChatDocumentSendTest, TheWorkerStoresTheRowsBeforeTheyUploadAndTheRecordsGo) {
    auto& chat = sendPicked();
    env.runUntilIdle();
    // Until the worker stores the rows, no upload starts.
    EXPECT_TRUE(api->uploadRequests.empty());
    env.workers().runAll();
    env.runUntilIdle();
    EXPECT_EQ(stored(false), (std::vector<std::string>{"notes.txt", "report.pdf"}));
    EXPECT_TRUE(outgoingSends().empty());
    ASSERT_EQ(api->uploadRequests.size(), 1u);
    // Both documents go out in a single upload request.
    EXPECT_EQ(api->uploadRequests[0].files.size(), 2u);
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"notes.txt", "report.pdf"}));
    EXPECT_TRUE(chat.conversationArrayList[0].isFailed != true);
}

TEST_F(ChatDocumentSendTest, ASendTheProcessDidNotLiveToStoreIsShownFailedByTheNextOpeningWithItsCopy) {
    (void)sendPicked();
    // The process dies before the worker runs: what it had under way is gone, its files stay.
    UploadsInFlight::current()->forgetAll();
    screen->close();
    auto& next = open();
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"notes.txt", "report.pdf"}));
    EXPECT_EQ(stored(true), (std::vector<std::string>{"notes.txt", "report.pdf"}));
    EXPECT_TRUE(outgoingSends().empty());
    // Each with its resend, which reads the document from the copy its row names.
    for (const auto& row : next.conversationArrayList) {
        SCOPED_TRACE(row.content.value_or(""));
        EXPECT_TRUE(row.isFailed == true);
        ASSERT_TRUE(row.files && !row.files->empty());
        const auto copy = URL::make(row.files->front().url.value_or(""));
        // The first file's url must parse and name a copy the widget kept, which the resend reads.
        ASSERT_TRUE(copy && widgetOutgoingCopy(*copy));
    }
}

TEST_F(ChatDocumentsTest, SixDocumentsAreRefusedWithAMessageAndNothingIsAdded) {
    auto& chat = open();
    std::vector<URL> urls;
    // Six files, one more than the limit of five that the message names.
    for (int i = 0; i < 6; ++i) urls.push_back(write("f" + std::to_string(i) + ".txt", "text"));
    hand(urls);
    env.workers().runAll();
    env.runUntilIdle();
    // The whole pick is refused; the first five are not kept.
    EXPECT_TRUE(chat.filesNames.empty());
    EXPECT_TRUE(chat.fileUploadArrayList.empty());
    EXPECT_TRUE(windowShows("Please select up to 5 documents"));
}

} // namespace
} // namespace zorvane
