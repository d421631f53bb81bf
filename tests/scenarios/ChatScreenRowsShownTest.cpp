// What the drawn rows show of the customer's messages, against the local chat server: a failed row of any kind
// shows its failure alone and sends again from its own resend button; a row flushed in bulk keeps what the
// server sent while receipts change only its read state; a file's preview is titled with the name its row
// shows; the customer's own voice message plays from its recording through its echo, reloads and openings.
// Every case ends with two more openings and compares the screen, the store and the server.

#include "scenarios/ChatScreenAttachmentsFixture.h"
#include "scenarios/ScreenDriver.h"

#include "cells/CellImages.h"
#include "cells/ConversationCellFileNonLoginUser.h"
#include "cells/ConversationLoginUserTableViewCell.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PreviewController.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace zorvane::testing {
namespace {

using UploadAnswer = chatserver::ChatState::UploadAnswer;

enum class RowKind { text, document, photo, voice };

struct KindName {
    RowKind kind;
    const char* name;
};
constexpr KindName everyKind[] = {
    {RowKind::text, "text"}, {RowKind::document, "document"}, {RowKind::photo, "photo"}, {RowKind::voice, "voice"}};

// The parts of an own row's cell that say how it stands: its delivery image, its failure view and the button
// that sends it again.
struct OwnRowParts {
    std::shared_ptr<ImageView> status;
    std::shared_ptr<View> failure;
    std::shared_ptr<Button> resend;
};

OwnRowParts ownRowParts(const std::shared_ptr<TableViewCell>& cell) {
    if (auto text = std::dynamic_pointer_cast<ConversationLoginUserTableViewCell>(cell))
        return {text->ivStatus.lock(), text->viewFailure.lock(), text->buttonResend.lock()};
    if (auto file = std::dynamic_pointer_cast<ConversationCellFIleForLoginUser>(cell))
        return {file->ivFileStatus.lock(), file->viewFailure.lock(), file->buttonResend.lock()};
    if (auto image = std::dynamic_pointer_cast<ConversationCellImageLoginUser>(cell))
        return {image->imgageStatus.lock(), image->viewFailure.lock(), image->buttonReupload.lock()};
    if (auto voice = std::dynamic_pointer_cast<AudioPlayerTVCell>(cell))
        return {voice->ivFileStatus.lock(), voice->viewFailure.lock(), voice->buttonResend.lock()};
    return {};
}

// Neither the view nor anything it sits in is hidden.
bool onScreen(const std::shared_ptr<View>& view) {
    if (!view) return false;
    for (const View* at = view.get(); at; at = at->superview().get())
        if (at->isHidden()) return false;
    return true;
}

// What an own row's delivery image says: "sending", "delivered", "read", or "" for none.
std::string deliveryWord(const OwnRowParts& parts) {
    const auto image = parts.status && !parts.status->isHidden() ? parts.status->image() : nullptr;
    if (!image) return {};
    for (const auto& [name, word] : {std::pair{"send_messagetime", "sending"}, std::pair{"tick", "delivered"},
                                     std::pair{"read_reciept", "read"}})
        if (image == loadImageFromPodBundle(name)) return word;
    return "other";
}

class ChatScreenRowsShown : public ChatScreenAttachmentsTest {
  protected:
    chatserver::MessageFaults& faults() { return server->state().messageFaults(); }

    // Sends one message of `kind` through the screen's controls; its provisional id once its row shows.
    std::string sendOne(RowKind kind, const std::string& label) {
        if (kind != RowKind::text) {
            const Kind attachment = kind == RowKind::document ? Kind::document
                                    : kind == RowKind::photo  ? Kind::photo
                                                              : Kind::voice;
            return sendAttachment(attachment, label + ".pdf");
        }
        ScreenDriver(*screen).send(label);
        std::string id;
        EXPECT_TRUE(advanceUntil(
            [&] {
                for (const auto& shown : screen->conversationArrayList)
                    if (shown.content == label && shown.isFromWidget == true) id = shown.tempChatId.value_or("");
                return !id.empty();
            },
            10));
        return id;
    }

    // The drawn cell of the row sent under `tempChatId`, scrolled into view.
    std::shared_ptr<TableViewCell> cellOf(const std::string& tempChatId) const {
        const auto index = screen->conversationArrayList.indexOfTempChatId(tempChatId);
        auto table = screen->chatTableView.lock();
        if (!index || !table) return nullptr;
        table->setVisibleRange(static_cast<int>(*index), 1);
        return table->cellForRow(IndexPath(static_cast<int>(*index), 0));
    }

    std::optional<ConversationsByUUID> stored(const std::string& tempChatId) {
        for (auto& row : store().getAllConversation(screen->conversationUuID))
            if (row.tempChatId == tempChatId) return row;
        return std::nullopt;
    }
    std::size_t storedCount(const std::string& tempChatId) {
        const auto rows = store().getAllConversation(screen->conversationUuID);
        return static_cast<std::size_t>(
            std::count_if(rows.begin(), rows.end(), [&](const auto& row) { return row.tempChatId == tempChatId; }));
    }
    std::size_t serverCount(const std::string& tempChatId) {
        const auto history = serverHistory();
        return static_cast<std::size_t>(std::count_if(
            history.begin(), history.end(), [&](const auto& row) { return row.tempChatId == tempChatId; }));
    }
    bool settledOnScreen(const std::string& tempChatId) const {
        const auto* shown = row(tempChatId);
        return shown && shown->id != 0 && shown->isFailed != true;
    }

    // Screen, store and server hold the message once under one server id, drawn as delivered (or read) with
    // no failure view.
    void expectDeliveredOnce(const std::string& tempChatId) {
        // The store's copy of an attachment's echo is written off the loop: it is waited for as the screen is.
        ASSERT_TRUE(advanceUntil(
            [&] {
                const auto kept = stored(tempChatId);
                return settledOnScreen(tempChatId) && kept && kept->id == row(tempChatId)->id;
            },
            60))
            << "not delivered";
        const auto parts = ownRowParts(cellOf(tempChatId));
        const auto word = deliveryWord(parts);
        EXPECT_TRUE(word == "delivered" || word == "read") << word;
        EXPECT_FALSE(onScreen(parts.failure));
        EXPECT_FALSE(onScreen(parts.resend));
        EXPECT_EQ(storedCount(tempChatId), 1u);
        EXPECT_EQ(serverCount(tempChatId), 1u);
        const auto kept = stored(tempChatId);
        const auto onServer = server->state().messageWithTempChatId(screen->conversationUuID, tempChatId);
        ASSERT_TRUE(kept && onServer);
        EXPECT_EQ(kept->id, onServer->id);
        EXPECT_NE(kept->isFailed, true);
    }
};

// A text sent just before its process died is read by the agent on the next run, whose rows came from the
// store: the receipt changes its read state only, so the openings after it show the conversation in the
// store's order, which is the server's, the text under the older messages.
TEST_F(ChatScreenRowsShown, ATextReadOnTheRunAfterItWasSentStaysInTheStoresOrderOnEveryOpening) {
    // The agent reads nothing on its own: its receipt comes when the case says.
    server->hub().agent().setEnabled(false);
    openOnline();
    const auto older = sendOne(RowKind::text, "Sent minutes before");
    ASSERT_TRUE(advanceUntil([&] { return settledOnScreen(older); }, 10));
    // The process dies before the agent has read the next text.
    const auto killed = sendOne(RowKind::text, "Sent just before the kill");
    ASSERT_TRUE(advanceUntil([&] { return settledOnScreen(killed); }, 10));
    // The next run: a screen on the same store, which the agent's receipt reaches.
    reopen();
    ASSERT_TRUE(server->injectReadReceipts(screen->conversationUuID).ok());
    ASSERT_TRUE(waitUntil([&] { return row(killed) && row(killed)->isSeen == true; })) << "not read";

    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        if (opening > 0) reopen();
        // Drawn newest first, as stored, as the server has them (oldest first there).
        std::vector<std::string> drawn, kept, onServer;
        for (const auto& shown : ScreenDriver(*screen).messages()) drawn.push_back(shown.text);
        for (const auto& stored : store().getAllConversation(screen->conversationUuID))
            kept.push_back(stored.content.value_or(""));
        for (const auto& message : serverHistory()) onServer.insert(onServer.begin(), message.content.value_or(""));
        EXPECT_EQ(drawn, kept);
        EXPECT_EQ(kept, onServer);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.front(), "Sent just before the kill") << "not the newest";
        EXPECT_EQ(deliveryWord(ownRowParts(cellOf(killed))), "read");
    }
}

// A failed row of every kind shows its failure view and resend button and no delivery image beside them
// (not "sending"); its own resend button sends it again, once.
TEST_F(ChatScreenRowsShown, AFailedRowOfAnyKindShowsOnlyItsFailureAndSendsAgainFromItsOwnButton) {
    openOnline();
    for (const auto& [kind, kindName] : everyKind) {
        SCOPED_TRACE(kindName);
        const auto filesBefore = server->state().sizes().files;
        faults().refuseTexts("101");
        server->state().setUploadAnswer({.kind = UploadAnswer::Kind::refused, .status = 503});
        const auto id = sendOne(kind, std::string("Failed ") + kindName);
        ASSERT_FALSE(id.empty());
        ASSERT_TRUE(advanceUntil([&] { return row(id) && row(id)->isFailed == true; }, 10)) << "did not fail";

        for (int opening = 0; opening < 2; ++opening) {
            SCOPED_TRACE("opening " + std::to_string(opening));
            if (opening > 0) reopen();
            const auto parts = ownRowParts(cellOf(id));
            EXPECT_TRUE(onScreen(parts.failure)) << "no failure view";
            EXPECT_TRUE(onScreen(parts.resend)) << "no resend button";
            EXPECT_EQ(deliveryWord(parts), "") << "a second state beside the failure";
            EXPECT_FALSE(server->state().messageWithTempChatId(screen->conversationUuID, id));
        }

        faults().refuseTexts(std::nullopt);
        server->state().setUploadAnswer({});
        auto resend = ownRowParts(cellOf(id)).resend;
        ASSERT_TRUE(resend);
        resend->simulateTap();
        expectDeliveredOnce(id);
        if (kind != RowKind::text) EXPECT_EQ(server->state().sizes().files, filesBefore + 1) << "uploaded once";
        for (int opening = 0; opening < 2; ++opening) {
            reopen();
            expectDeliveredOnce(id);
        }
    }
}

// Rows sent while the hub was down go out in one "BulkNewChat": the store keeps each as the server answered it,
// with the content the device holds of its file, and the agent's read receipt then changes their read state
// and nothing else, on the screen and in the store.
TEST_F(ChatScreenRowsShown, BulkFlushedRowsKeepWhatTheServerSentAndAReceiptChangesOnlyTheirReadState) {
    openOnline();
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
    const auto text = sendOne(RowKind::text, "Flushed in bulk");
    const auto document = sendAttachment(Kind::document, "flushed.pdf");
    const auto queuedBoth = [&] { return store().getAllUnSendNewChats().size() == 2; };
    ASSERT_TRUE(advanceUntil(queuedBoth, 10)) << "not both queued";
    const auto localContent = stored(document);
    ASSERT_TRUE(localContent);
    ASSERT_TRUE(localContent->fileLocalUri && !localContent->fileLocalUri->empty()) << "the document has no content";

    server->setHubOutage(false);
    for (const auto& id : {text, document}) ASSERT_TRUE(advanceUntil([&] { return settledOnScreen(id); }, 60));
    ASSERT_TRUE(server->injectReadReceipts(screen->conversationUuID).ok());
    ASSERT_TRUE(waitUntil([&] { return row(text) && row(text)->isSeen == true && row(document) &&
                                       row(document)->isSeen == true; }));

    // A document's receipt is stored by the worker that writes its row: it lands a moment after the screen shows it.
    ASSERT_TRUE(waitUntil([&] {
        const auto t = stored(text), d = stored(document);
        return t && t->isSeen && d && d->isSeen;
    })) << "a receipt never reached the store";
    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        if (opening > 0) reopen();
        for (const auto& id : {text, document}) {
            SCOPED_TRACE(id == text ? "text" : "document");
            EXPECT_EQ(deliveryWord(ownRowParts(cellOf(id))), "read");
            const auto kept = stored(id);
            const auto onServer = server->state().messageWithTempChatId(screen->conversationUuID, id);
            ASSERT_TRUE(kept && onServer);
            EXPECT_EQ(storedCount(id), 1u);
            EXPECT_EQ(serverCount(id), 1u);
            EXPECT_EQ(kept->id, onServer->id);
            EXPECT_EQ(kept->isSeen, true);
            // As the server sent it.
            EXPECT_EQ(kept->source, onServer->source);
            EXPECT_EQ(kept->customerEmail, onServer->customerEmail);
            EXPECT_EQ(kept->conversationId, onServer->conversationId);
            EXPECT_EQ(kept->isFromWidget, true);
        }
        // The device's content of its document stays with its row.
        EXPECT_EQ(stored(document)->fileLocalUri, localContent->fileLocalUri);
        EXPECT_EQ(stored(document)->base64Image, localContent->base64Image);
    }
}

// The preview of a file row is titled with the name the row shows, the customer's own and the agent's, on
// the screen it was sent on and after every opening (rows read back from the store).
TEST_F(ChatScreenRowsShown, AFilesPreviewIsTitledWithTheNameItsRowShowsOnEveryOpening) {
    openOnline();
    const std::string name = "my invoice.pdf";
    const auto ownId = sendAttachment(Kind::document, name);
    ASSERT_TRUE(advanceUntil([&] { return settledOnScreen(ownId); }, 30));
    // The file preview leaves after its Send, as the row shows; the rows are tapped once it has gone.
    ASSERT_TRUE(advanceUntil([&] { return !screen->presentedViewController(); }, 5)) << "a screen stays on top";
    const auto stored = server->state().storeFiles(
        {{.bytes = std::vector<std::uint8_t>(300, 'x'), .contentType = "application/pdf", .originalName = name}});
    ASSERT_TRUE(stored);
    const auto agentSent = server->injectAgentMessage(
        {.conversationUid = screen->conversationUuID,
         .content = name,
         .type = "file",
         .files = {FileDataModel{.type = "pdf", .documentName = stored->front().storedName, .documentOriginalName = name}}});
    ASSERT_TRUE(agentSent.ok());
    const auto agentId = agentSent->id;
    ASSERT_TRUE(waitUntil([&] { return screen->conversationArrayList.indexOfId(agentId).has_value(); }));

    // The title of the preview the row's tap opens, and the name the row shows.
    const auto openAndRead = [&](bool own) -> std::pair<std::string, std::string> {
        // Looked up at each tap: the agent's answers move the rows.
        const auto found = own ? screen->conversationArrayList.indexOfTempChatId(ownId)
                               : screen->conversationArrayList.indexOfId(agentId);
        EXPECT_TRUE(found) << "not shown";
        if (!found) return {};
        const auto index = *found;
        auto table = screen->chatTableView.lock();
        table->setVisibleRange(static_cast<int>(index), 1);
        auto cell = table->cellForRow(IndexPath(static_cast<int>(index), 0));
        std::string shown;
        if (auto mine = std::dynamic_pointer_cast<ConversationCellFIleForLoginUser>(cell))
            shown = mine->lblFileName.lock()->text().value_or("");
        if (auto theirs = std::dynamic_pointer_cast<ConversationCellFileNonLoginUser>(cell))
            shown = theirs->lblFileName.lock()->text().value_or("");
        table->userSelectsRow(IndexPath(static_cast<int>(index), 0));
        std::shared_ptr<PreviewController> preview;
        EXPECT_TRUE(waitUntil([&] {
            env.runUntilIdle();
            preview = std::dynamic_pointer_cast<PreviewController>(screen->presentedViewController());
            return preview != nullptr;
        })) << "no preview";
        if (!preview) return {"", shown};
        (void)preview->view();
        const auto title = preview->titleLabel() ? preview->titleLabel()->text().value_or("") : "";
        preview->dismiss(false);
        EXPECT_TRUE(advanceUntil([&] { return screen->presentedViewController() == nullptr; }, 5));
        return {title, shown};
    };
    for (int opening = 0; opening < 4; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        if (opening > 0) reopen();
        for (const bool own : {true, false}) {
            SCOPED_TRACE(own ? "the customer's file" : "the agent's file");
            for (int tap = 0; tap < 2; ++tap) {
                const auto [title, shown] = openAndRead(own);
                EXPECT_EQ(shown, name);
                EXPECT_EQ(title, name);
            }
        }
    }
    // The store and the server name the customer's file as its row does.
    const auto onServer = server->state().messageWithTempChatId(screen->conversationUuID, ownId);
    ASSERT_TRUE(onServer);
    EXPECT_EQ(onServer->content, name);
    EXPECT_EQ(this->stored(ownId)->content, name);
}

// The customer's own voice message plays from its recording before the server's echo and after it: the echo
// does not stop it, the echoed row fetches nothing, and it plays on through reloads and reopenings.
TEST_F(ChatScreenRowsShown, TheCustomersOwnVoiceMessagePlaysFromItsRecordingThroughItsEchoAndEveryOpening) {
    openOnline();
    const auto recordings = *ownWidgetFolder(FileManager::defaultManager(), recordingsFolderName);
    const auto fetched = *ownWidgetFolder(FileManager::defaultManager(), voiceMessagesFolderName);
    const auto voiceCell = [&](const std::string& id) { return std::dynamic_pointer_cast<AudioPlayerTVCell>(cellOf(id)); };
    // Where the drawn cell plays from, while it plays.
    const auto playingFrom = [&](const std::string& id) -> std::optional<std::filesystem::path> {
        auto cell = voiceCell(id);
        if (!cell || !cell->player() || cell->player()->rate() <= 0 || !cell->localFileURL()) return std::nullopt;
        return std::filesystem::path(cell->localFileURL()->path());
    };
    const auto tapPlay = [&](const std::string& id) {
        auto cell = voiceCell(id);
        ASSERT_TRUE(cell && cell->buttonPlay.lock());
        cell->buttonPlay.lock()->simulateTap();
        env.runUntilIdle();
    };

    // The echo waits until the message plays.
    faults().hold("NewChat");
    const auto id = sendAttachment(Kind::voice, "");
    ASSERT_TRUE(waitUntil([&] { return server->hub().heldCount() == 1; }));
    tapPlay(id);
    auto from = playingFrom(id);
    ASSERT_TRUE(from) << "does not play before the echo";
    EXPECT_EQ(from->parent_path(), recordings);

    server->hub().releaseHeld("NewChat");
    ASSERT_TRUE(waitUntil([&] {
        env.runUntilIdle();
        return settledOnScreen(id);
    }));
    from = playingFrom(id);
    ASSERT_TRUE(from) << "the echo stopped it";
    EXPECT_EQ(from->parent_path(), recordings);
    // A reload of the whole table (an agent's message) leaves it playing.
    ASSERT_TRUE(server->injectAgentMessage({.conversationUid = screen->conversationUuID, .content = "Listening"}).ok());
    ASSERT_TRUE(waitUntil([&] {
        const auto shown = screenContents();
        return std::find(shown.begin(), shown.end(), "Listening") != shown.end();
    }));
    env.runUntilIdle();
    from = playingFrom(id);
    ASSERT_TRUE(from) << "the reload stopped it";
    EXPECT_EQ(from->parent_path(), recordings);

    // It plays on through the screen closing and opening again, shown playing by the new screen's cell.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        reopen();
        expectDeliveredOnce(id);
        const auto reopened = playingFrom(id);
        ASSERT_TRUE(reopened) << "the reopening stopped it";
        EXPECT_EQ(reopened->parent_path(), recordings);
    }
    // Paused and played again from the row, still from the recording.
    tapPlay(id);
    EXPECT_FALSE(playingFrom(id));
    tapPlay(id);
    from = playingFrom(id);
    ASSERT_TRUE(from) << "does not play again";
    EXPECT_EQ(from->parent_path(), recordings);
    // Never fetched from the server: the recording was on disk all along.
    EXPECT_FALSE(std::filesystem::exists(fetched) && !std::filesystem::is_empty(fetched));
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("Voice message not downloaded"), std::string::npos) << line;
}

} // namespace
} // namespace zorvane::testing
