// Attachments end to end: documents picked from real files, captioned and sent through the preview's
// hand-back, uploaded to the local chat server and sent to the agent as file messages; the server's
// failures, a reply that leaves a file out, a hub that is down after the upload, and a failed row sent
// again from a new screen.

#include "scenarios/ChatScreenScenarioFixture.h"

#include "entry/UtilsClassChat.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/DocumentPickerViewController.h"
#include "support/ScratchDirectory.h"
#include "toolkit/EventBus.h"

#include <algorithm>
#include <fstream>
#include <map>

namespace zorvane::testing {
namespace {

using UploadAnswer = chatserver::ChatState::UploadAnswer;

class ChatScreenUploadsTest : public ChatScreenScenarioTest {
  protected:
    // A small PDF of its own per name, so that each upload can be told apart on the server.
    static std::string pdf(const std::string& name) { return "%PDF-1.4\n% " + name + "\n" + std::string(3000, 'x'); }

    URL document(const std::string& name) {
        std::ofstream(folder.file(name), std::ios::binary) << pdf(name);
        return URL::fileURL(folder.file(name));
    }

    // The document picker hands the files over; they are read on a worker and become pending.
    void pick(const std::vector<std::string>& names) {
        std::vector<URL> urls;
        for (const auto& name : names) urls.push_back(document(name));
        DocumentPickerViewController picker(UtilsClassChat::sheard().types(),
                                            DocumentPickerViewController::Mode::import);
        screen->documentPicker(picker, urls);
        ASSERT_TRUE(waitUntil([&] { return screen->filesNames.size() == names.size(); }));
    }

    // The preview's Send: the captioned entries handed back, the caption on screen kept, the event posted.
    // The provisional ids of the files by name.
    std::map<std::string, std::string> previewSend(const std::map<std::string, std::string>& captions = {}) {
        auto edited = screen->filesNames;
        std::map<std::string, std::string> ids;
        for (auto& file : edited) {
            ids[file.fileName.value_or("")] = file.tempChatId.value_or("");
            if (auto caption = captions.find(file.fileName.value_or("")); caption != captions.end())
                file.message = caption->second;
        }
        screen->setUpdatedSelectedFiles(edited);
        if (!captions.empty()) UserDefaults::standard().set(captions.rbegin()->second, "messageStr");
        EventBus::shared().post("CalledAfterSelectedPreviewSend");
        return ids;
    }

    // The message the server holds under the provisional id, as the agent sees it.
    std::optional<ConversationsByUUID> onServer(const std::string& tempChatId) {
        return server->state().messageWithTempChatId(screen->conversationUuID, tempChatId);
    }
    std::size_t serverCount(const std::string& tempChatId) {
        const auto history = serverHistory();
        return static_cast<std::size_t>(std::count_if(history.begin(), history.end(),
                                                      [&](const auto& m) { return m.tempChatId == tempChatId; }));
    }
    // The stored file the agent's message names holds exactly the picked document.
    void expectDelivered(const std::string& tempChatId, const std::string& name, const std::string& caption) {
        SCOPED_TRACE(name);
        const auto message = onServer(tempChatId);
        ASSERT_TRUE(message);
        EXPECT_EQ(serverCount(tempChatId), 1u);
        EXPECT_EQ(message->type, "file");
        EXPECT_EQ(message->conversationType, "multimedia");
        EXPECT_EQ(message->caption.value_or(""), caption);
        ASSERT_TRUE(message->files && message->files->size() == 1);
        const auto& file = message->files->front();
        EXPECT_EQ(file.documentOriginalName, name);
        EXPECT_EQ(file.type, "application/pdf");
        const auto stored = server->state().file(file.documentName.value_or(""));
        ASSERT_TRUE(stored);
        EXPECT_EQ(std::string(stored->bytes.begin(), stored->bytes.end()), pdf(name));
    }

    bool rowFailed(const std::string& tempChatId) const {
        const auto* shown = row(tempChatId);
        return shown && shown->isFailed == true;
    }
    bool storedFailed(const std::string& tempChatId) {
        for (const auto& stored : store().getAllConversation(screen->conversationUuID))
            if (stored.tempChatId == tempChatId) return stored.isFailed == true;
        return false;
    }
    // The row's resend control, as its cell sends it.
    void tapResend(const std::string& tempChatId) {
        const auto index = screen->conversationArrayList.indexOfTempChatId(tempChatId);
        ASSERT_TRUE(index);
        Button button;
        button.setTag(static_cast<int>(*index));
        screen->btnReuploadTapped(button);
    }
    // The server's echo has replaced the provisional row.
    bool settled(const std::string& tempChatId) const {
        const auto* shown = row(tempChatId);
        return shown && shown->id != 0 && shown->isFailed != true;
    }

    ScratchDirectory folder;
};

TEST_F(ChatScreenUploadsTest, APickedDocumentReachesTheAgentAsAFileMessageWithItsCaption) {
    auto& chat = openOnline();
    pick({"invoice.pdf", "terms.pdf"});
    auto ids = previewSend({{"invoice.pdf", "the March invoice"}});
    EXPECT_TRUE(chat.filesNames.empty());
    EXPECT_TRUE(chat.fileUploadArrayList.empty());
    // Built and stored on a worker, the rows are shown first, provisional until the server's echo.
    ASSERT_TRUE(waitUntil([&] { return row(ids["invoice.pdf"]) != nullptr; }));
    EXPECT_EQ(row(ids["invoice.pdf"])->id, 0);

    ASSERT_TRUE(waitUntil([&] { return settled(ids["invoice.pdf"]) && settled(ids["terms.pdf"]); }));
    expectDelivered(ids["invoice.pdf"], "invoice.pdf", "the March invoice");
    expectDelivered(ids["terms.pdf"], "terms.pdf", "");
    EXPECT_EQ(row(ids["invoice.pdf"])->id, onServer(ids["invoice.pdf"])->id);
    // The caption went with its own file only: a later text does not carry it.
    const auto text = send("Anything else?");
    ASSERT_TRUE(waitUntil([&] { return onServer(text).has_value(); }));
    EXPECT_EQ(onServer(text)->caption.value_or(""), "");
    // The server keeps the text before it acknowledges it; the queue empties once the acknowledgement is in.
    EXPECT_TRUE(waitUntil([&] { return store().getAllUnSendNewChats().empty(); }));
}

TEST_F(ChatScreenUploadsTest, AFailedUploadFailsItsRowsWhichAreSentOnceWhenUploadedAgain) {
    auto& chat = openOnline();
    const std::pair<const char*, UploadAnswer> failures[] = {
        {"HTTP 500", {.kind = UploadAnswer::Kind::refused, .status = 500}},
        {"HTTP 503", {.kind = UploadAnswer::Kind::refused, .status = 503}},
        {"HTTP 401", {.kind = UploadAnswer::Kind::refused, .status = 401}},
        {"isSuccess false", {.kind = UploadAnswer::Kind::unsuccessful}},
        // The files are stored and named, but a reply that does not say it succeeded is no success.
        {"no isSuccess", {.kind = UploadAnswer::Kind::noVerdict}},
    };
    std::vector<std::pair<std::string, std::string>> failed; // id, name
    for (const auto& [what, answer] : failures) {
        SCOPED_TRACE(what);
        server->state().setUploadAnswer(answer);
        const std::string name = std::string(what) + ".pdf";
        pick({name});
        const auto id = previewSend()[name];
        ASSERT_TRUE(waitUntil([&] { return rowFailed(id); }));
        EXPECT_TRUE(storedFailed(id));
        EXPECT_FALSE(onServer(id)) << "no file message for a failed upload";
        EXPECT_TRUE(chat.filesNames.empty());
        EXPECT_TRUE(chat.fileUploadArrayList.empty());
        failed.emplace_back(id, name);
    }
    // Only the answer without a verdict kept its file.
    const auto storedByFailures = server->state().sizes().files;
    EXPECT_EQ(storedByFailures, 1u);

    // The server takes uploads again: each failed row is uploaded again from the content it kept.
    server->state().setUploadAnswer({});
    for (const auto& [id, name] : failed) tapResend(id);
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(failed.begin(), failed.end(), [&](const auto& f) { return settled(f.first); });
    }));
    for (const auto& [id, name] : failed) {
        expectDelivered(id, name, "");
        EXPECT_FALSE(storedFailed(id));
    }
    EXPECT_EQ(server->state().sizes().files, storedByFailures + failed.size());
}

TEST_F(ChatScreenUploadsTest, AFileTheReplyLeavesOutIsFailedAndCanBeUploadedAgain) {
    auto& chat = openOnline();
    server->state().setUploadAnswer({.kind = UploadAnswer::Kind::lastLeftOut});
    pick({"named.pdf", "left-out.pdf"});
    auto ids = previewSend({{"left-out.pdf", "page two"}});

    ASSERT_TRUE(waitUntil([&] { return settled(ids["named.pdf"]) && rowFailed(ids["left-out.pdf"]); }));
    expectDelivered(ids["named.pdf"], "named.pdf", "");
    EXPECT_FALSE(onServer(ids["left-out.pdf"]));
    EXPECT_TRUE(storedFailed(ids["left-out.pdf"]));
    EXPECT_TRUE(chat.filesNames.empty());

    server->state().setUploadAnswer({});
    tapResend(ids["left-out.pdf"]);
    ASSERT_TRUE(waitUntil([&] { return settled(ids["left-out.pdf"]); }));
    expectDelivered(ids["left-out.pdf"], "left-out.pdf", "page two");
    EXPECT_EQ(serverCount(ids["named.pdf"]), 1u);
}

TEST_F(ChatScreenUploadsTest, FilesUploadedWhileTheHubIsDownWaitInTheQueueAndGoOutOnceWhenItIsBack) {
    auto& chat = openOnline();
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return chat.chatHubConnection->state() != HubConnectionState::connected; }));
    pick({"while-down.pdf"});
    const auto id = previewSend({{"while-down.pdf", "sent while offline"}})["while-down.pdf"];

    // The upload itself goes through (REST answers); the file message waits for the hub.
    const auto queued = [&] {
        const auto waiting = store().getAllUnSendNewChats();
        return std::any_of(waiting.begin(), waiting.end(), [&](const auto& m) { return m.tempChatId == id; });
    };
    ASSERT_TRUE(waitUntil([&] { return queued() && server->state().sizes().files == 1; }));
    EXPECT_FALSE(onServer(id));
    EXPECT_FALSE(rowFailed(id));

    server->setHubOutage(false);
    ASSERT_TRUE(advanceUntil([&] { return settled(id) && !queued(); }, 90));
    expectDelivered(id, "while-down.pdf", "sent while offline");
    EXPECT_EQ(server->state().sizes().files, 1u) << "uploaded once";
}

TEST_F(ChatScreenUploadsTest, AFailedRowIsUploadedAgainFromANewScreenWithItsCaptionAndId) {
    openOnline();
    server->state().setUploadAnswer({.kind = UploadAnswer::Kind::refused, .status = 503});
    pick({"contract.pdf"});
    const auto id = previewSend({{"contract.pdf", "signed copy"}})["contract.pdf"];
    ASSERT_TRUE(waitUntil([&] { return rowFailed(id); }));

    // The screen closes; a new one on the same store shows the failed row again.
    screen->close();
    ASSERT_TRUE(waitUntil([&] { return server->hubConnectionCount() == 0; }));
    screen.reset();
    const auto joinsBefore = joins();
    auto& chat = openOnline();
    ASSERT_TRUE(waitUntil([&] { return joins() > joinsBefore; }));
    env.runUntilIdle();
    ASSERT_TRUE(rowFailed(id));
    EXPECT_EQ(chat.conversationArrayList.size(), 1u);

    server->state().setUploadAnswer({});
    tapResend(id);
    ASSERT_TRUE(waitUntil([&] { return settled(id); }));
    expectDelivered(id, "contract.pdf", "signed copy");
    EXPECT_EQ(server->state().sizes().files, 1u) << "uploaded once";
    EXPECT_EQ(std::count_if(chat.conversationArrayList.begin(), chat.conversationArrayList.end(),
                            [&](const auto& shown) { return shown.tempChatId == id; }),
              1)
        << "the row was replaced, not added to";
}

} // namespace
} // namespace zorvane::testing
