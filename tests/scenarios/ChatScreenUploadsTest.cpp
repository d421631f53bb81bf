// Attachments end to end, through the drawn screen: documents picked from real files through the attachment
// sheet and the document picker, captioned in the preview and sent with its Send button, uploaded to the local
// chat server and sent to the agent as file messages; the server's failures, a reply that leaves a file out, a
// hub that is down after the upload, and a failed row sent again from its drawn cell on a new screen. A screen
// opened while an upload runs shows its row on its way. The copy the widget keeps of a picked document lasts
// exactly as long as something may read it again: a pick left unsent leaves none, and a row the store could not
// give its content is sent again from its copy. A file the customer's full quota refuses fails with the server's
// word beside it.

#include "scenarios/ChatScreenAttachmentsFixture.h"
#include "scenarios/ScreenDriver.h"
#include "support/StoredFileBytes.h"

#include "entry/WidgetFiles.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runloop/ScopedManualExecutor.h"
#include "store/StoreConnection.h"
#include "widget/Kestrune.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace zorvane::testing {
namespace {

using UploadAnswer = chatserver::ChatState::UploadAnswer;

class ChatScreenUploadsTest : public ChatScreenAttachmentsTest {
  protected:
    static std::string pdf(const std::string& name) { return document(name); }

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
        EXPECT_EQ(storedFileBytes(server->state(), file.documentName.value_or("")), pdf(name));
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
    // The resend button of the row's drawn cell, shown with its failure.
    void tapResend(const std::string& tempChatId) {
        const auto cell = drawn(tempChatId);
        ASSERT_EQ(cell.kind, Kind::document);
        EXPECT_TRUE(cell.failureShown);
        ASSERT_TRUE(cell.resend);
        cell.resend->simulateTap();
    }
    // The server's echo has replaced the provisional row.
    bool settled(const std::string& tempChatId) const {
        const auto* shown = row(tempChatId);
        return shown && shown->id != 0 && shown->isFailed != true;
    }
    // The customer's copies of picked documents.
    static std::filesystem::path outgoing() {
        return *ownWidgetFolder(FileManager::defaultManager(), outgoingFolderName);
    }
    // The provisional ids the widget keeps copies of picked documents for.
    static std::set<std::string> keptCopies() {
        std::set<std::string> ids;
        std::error_code error;
        for (std::filesystem::directory_iterator it(outgoing(), error), end; !error && it != end; it.increment(error))
            ids.insert(it->path().filename().string());
        return ids;
    }
};

TEST_F(ChatScreenUploadsTest, APickedDocumentReachesTheAgentAsAFileMessageWithItsCaption) {
    auto& chat = openOnline();
    auto ids = sendDocuments({"invoice.pdf", "terms.pdf"}, {{"invoice.pdf", "the March invoice"}});
    EXPECT_TRUE(chat.filesNames.empty());
    EXPECT_TRUE(chat.fileUploadArrayList.empty());
    // Stored and shown at the Send, the rows are provisional until the server's echo.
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

    // A caption a preview left in the settings (its Send reached no chat) goes with no text either: neither
    // with the text's message nor with its follow-up to the agent, which the server does not keep.
    UserDefaults::standard().set(std::string("A CAPTION LEFT BEHIND"), CustomUserDefaultChat::pendingCaptionKey);
    const std::string typed = "One more question";
    ScreenDriver(chat).send(typed);
    const auto sent = [&] {
        std::vector<chatserver::SendsReceived::Entry> sent;
        for (auto& entry : server->state().sendsReceived().entries())
            if (entry.content.is(typed)) sent.push_back(std::move(entry));
        return sent;
    };
    ASSERT_TRUE(advanceUntil([&] { return sent().size() == 2; }, 10)) << "no message and follow-up";
    for (const auto& entry : sent()) EXPECT_TRUE(entry.caption.empty()) << entry.method << " carried the caption";
    UserDefaults::standard().removeObject(CustomUserDefaultChat::pendingCaptionKey);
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
        const auto id = sendDocuments({name})[name];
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
    auto ids = sendDocuments({"named.pdf", "left-out.pdf"}, {{"left-out.pdf", "page two"}});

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
    const auto id = sendDocuments({"while-down.pdf"}, {{"while-down.pdf", "sent while offline"}})["while-down.pdf"];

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
    const auto id = sendDocuments({"contract.pdf"}, {{"contract.pdf", "signed copy"}})["contract.pdf"];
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

TEST_F(ChatScreenUploadsTest, AScreenOpenedWhileAnUploadThatWillSucceedRunsShowsItsRowOnItsWay) {
    const std::string uploadPath = "/api/Chat/UploadFilesNew";
    const std::pair<Kind, const char*> kinds[] = {
        {Kind::document, "document"}, {Kind::photo, "photo"}, {Kind::voice, "voice message"}};
    std::size_t uploaded = 0;
    for (const auto& [kind, name] : kinds) {
        SCOPED_TRACE(name);
        if (screen) reopen();
        else openOnline();
        server->router().holdPath(uploadPath);
        const auto id = sendAttachment(kind, std::string(name) + ".pdf");
        ASSERT_FALSE(id.empty());
        ASSERT_TRUE(advanceUntil([&] { return server->router().parkedCount() == 1; }, 10)) << "no upload";
        // Two openings while it runs: the row is on its way on each, in the store too, with no failure drawn.
        for (int opening = 0; opening < 2; ++opening) {
            reopen();
            ASSERT_TRUE(row(id));
            EXPECT_FALSE(rowFailed(id));
            EXPECT_FALSE(storedFailed(id));
            EXPECT_FALSE(drawn(id).failureShown);
        }
        server->router().releasePath(uploadPath);
        ASSERT_TRUE(advanceUntil([&] { return settled(id); }, 30)) << "not delivered";
        EXPECT_EQ(serverCount(id), 1u);
        EXPECT_EQ(server->state().sizes().files, ++uploaded) << "uploaded once";
        EXPECT_FALSE(drawn(id).failureShown);
    }
}

TEST_F(ChatScreenUploadsTest, APickWhoseScreenClosesBeforeItsSendLeavesNoCopyBehind) {
    enum class Closed { whileThePickIsRead, withThePreviewShown };
    const std::pair<Closed, const char*> cases[] = {{Closed::whileThePickIsRead, "closed while the pick is read"},
                                                    {Closed::withThePreviewShown, "closed with the preview shown"}};
    for (const auto& [closed, name] : cases) {
        SCOPED_TRACE(name);
        if (screen) reopen();
        else openOnline();
        const std::string file = std::string(name) + ".pdf";
        std::ofstream(folder.file(file), std::ios::binary) << pdf(file);
        pickers->answerDocumentPicker(std::vector<URL>{URL::fileURL(folder.file(file))});
        const int pickersBefore = pickers->appearances();
        if (closed == Closed::whileThePickIsRead) {
            // The picked file is read on a worker that runs only once the screen has closed.
            ScopedManualExecutor workers;
            ASSERT_NO_FATAL_FAILURE(chooseFromSheet("Documents"));
            ASSERT_TRUE(advanceUntil(
                [&] {
                    return pickers->appearances() > pickersBefore && !screen->presentedViewController() &&
                           workers.pendingCount() > 0;
                },
                5))
                << "the pick was not read";
            screen->close();
            workers.runAll();
            EXPECT_EQ(keptCopies().size(), 1u) << "the read kept no copy";
        } else {
            ASSERT_NO_FATAL_FAILURE(chooseFromSheet("Documents"));
            ASSERT_TRUE(advanceUntil(
                [&] { return std::dynamic_pointer_cast<SelectedFilePreview>(screen->presentedViewController()) != nullptr; },
                10))
                << "no preview";
            EXPECT_EQ(keptCopies().size(), 1u);
            screen->close();
        }
        env.runUntilIdle();
        EXPECT_TRUE(keptCopies().empty()) << "a copy outlived its pick";
        const auto stored = store().getAllConversation(screen->conversationUuID);
        EXPECT_TRUE(std::none_of(stored.begin(), stored.end(), [](const auto& r) { return r.type == "file"; }));
        EXPECT_EQ(server->state().sizes().files, 0u);
    }
}

TEST_F(ChatScreenUploadsTest, ADocumentTheStoreCouldNotGiveItsContentIsSentAgainFromItsKeptCopy) {
    openOnline();
    // The store fails to write any row's content, as on a full disk, and the server refuses the upload.
    auto* db = StoreConnection::acquire(store().databasePath);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->executeStatements("CREATE TRIGGER diskFull BEFORE UPDATE OF fileLocalUri ON CUSTOMERCONVERSATIONS "
                                      "WHEN NEW.fileLocalUri <> '' BEGIN SELECT RAISE(ABORT, 'database or disk is "
                                      "full'); END"));
    server->state().setUploadAnswer({.kind = UploadAnswer::Kind::refused, .status = 503});
    const auto id = sendDocuments({"unstored.pdf"})["unstored.pdf"];
    ASSERT_TRUE(waitUntil([&] { return rowFailed(id); }));
    EXPECT_TRUE(storedFailed(id));
    EXPECT_EQ(keptCopies(), std::set<std::string>{id}) << "the row's content has nowhere else to be read from";
    ASSERT_TRUE(db->executeStatements("DROP TRIGGER diskFull"));

    // The next start-up: a copy an earlier run kept of a pick it never sent goes; the row's copy stays.
    const auto abandoned = outgoing() / "5f0c1d2e-8a3b-4c1d-9e2f-0a1b2c3d4e5f" / "abandoned.pdf";
    std::filesystem::create_directories(abandoned.parent_path());
    std::ofstream(abandoned) << pdf("abandoned.pdf");
    Kestrune::shared().appDidFinishLaunching();
    EXPECT_EQ(keptCopies(), std::set<std::string>{id});

    // A new screen reads the row back without its content; its resend reads the kept copy.
    reopen();
    ASSERT_TRUE(rowFailed(id));
    server->state().setUploadAnswer({});
    tapResend(id);
    ASSERT_TRUE(advanceUntil([&] { return settled(id); }, 30));
    expectDelivered(id, "unstored.pdf", "");
    EXPECT_EQ(server->state().sizes().files, 1u) << "uploaded once";
    EXPECT_TRUE(keptCopies().empty()) << "the row holds its content now";
    for (int opening = 0; opening < 2; ++opening) {
        reopen();
        ASSERT_TRUE(advanceUntil([&] { return settled(id); }, 10));
        EXPECT_FALSE(drawn(id).failureShown);
        EXPECT_EQ(serverCount(id), 1u);
    }
}

// A customer whose quota holds one file.
class ChatScreenFullQuotaTest : public ChatScreenUploadsTest {
  protected:
    chatserver::ServerConfig serverConfig() const override {
        auto config = quietConfig(true);
        config.maxStoredFilesPerCustomer = 1;
        config.maxStoredFilesUnbound = 1;
        return config;
    }
    std::size_t uploadsAnswered() { return server->router().requestsTo("/api/Chat/UploadFilesNew"); }
};

// The full quota refuses the file (507) and says so: the row fails with its resend as any failed upload, and the
// console and the screen's host get the status and the server's word beside it, so that a person can see that
// sending it again will not help; on every opening of the session the row and its cause stay. Before, the
// server's word was dropped and nothing reached the console.
TEST_F(ChatScreenFullQuotaTest, AFileOverTheCustomersQuotaFailsItsRowWithTheServersWordBesideIt) {
    auto& chat = openOnline();
    const auto first = sendDocuments({"first.pdf"})["first.pdf"];
    ASSERT_TRUE(waitUntil([&] { return settled(first); }));
    const auto second = sendDocuments({"second.pdf"})["second.pdf"];
    ASSERT_TRUE(waitUntil([&] { return rowFailed(second); }));
    const std::string said = "The customer's upload quota is full";
    EXPECT_TRUE(logContains("Upload refused: status 507 (the server says: " + said));
    ASSERT_TRUE(chat.uploadRefusal(second));
    EXPECT_TRUE(chat.uploadRefusal(second)->starts_with("status 507: " + said)) << *chat.uploadRefusal(second);
    EXPECT_FALSE(chat.uploadRefusal(first));

    // Sent again from its drawn cell, it meets the same refusal; the cause is the new answer's.
    const auto answered = uploadsAnswered();
    log.clear();
    tapResend(second);
    ASSERT_TRUE(waitUntil([&] {
        return uploadsAnswered() == answered + 1 && rowFailed(second) && !drawn(second).uploadingShown;
    }));
    EXPECT_TRUE(logContains("Upload refused: status 507"));
    // The refusal says that sending the file again cannot help; a refusal of another kind would not.
    ASSERT_TRUE(chat.uploadFailure(second));
    EXPECT_TRUE(chat.uploadFailure(second)->refused);
    EXPECT_TRUE(chat.uploadFailure(second)->sendingAgainCannotHelp);
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        const auto cell = drawn(second);
        EXPECT_EQ(cell.kind, Kind::document);
        EXPECT_TRUE(cell.failureShown);
        EXPECT_TRUE(cell.resend);
        EXPECT_TRUE(screen->uploadRefusal(second) && screen->uploadRefusal(second)->starts_with("status 507: " + said));
        EXPECT_TRUE(settled(first));
        EXPECT_TRUE(storedFailed(second));
        EXPECT_FALSE(storedFailed(first));
        EXPECT_FALSE(onServer(second)) << "no file message for a refused file";
        expectDelivered(first, "first.pdf", "");
        EXPECT_EQ(server->state().sizes().files, 1u);
    }
}

// A row's next upload forgets its last refusal: sent again into a failure of another kind, the row says what
// failed this time. Refused with 503 (sending again may help), as over the server's limit (413: sending the
// same file again cannot help), with 503 again, then with the server away (no answer at all).
TEST_F(ChatScreenFullQuotaTest, ARefusedRowSentAgainIntoAnotherFailureSaysWhatFailedThisTime) {
    openOnline();
    const auto first = sendDocuments({"first.pdf"})["first.pdf"];
    ASSERT_TRUE(waitUntil([&] { return settled(first); }));
    const auto second = sendDocuments({"second.pdf"})["second.pdf"];
    ASSERT_TRUE(waitUntil([&] { return rowFailed(second) && screen->uploadFailure(second); }));
    ASSERT_TRUE(screen->uploadFailure(second)->sendingAgainCannotHelp);

    struct Case {
        const char* name;
        std::function<void()> fail;
        bool refused;
        std::string cause; // its start
        bool cannotHelp = false;
    };
    const auto refuseWith = [&](unsigned status) {
        return [this, status] {
            server->state().setUploadAnswer({.kind = UploadAnswer::Kind::refused, .status = status});
        };
    };
    const Case cases[] = {
        {"refused for now", refuseWith(503), true, "status 503: Uploads are refused for now"},
        {"over the server's limit", refuseWith(413), true, "status 413: Uploads are refused for now", true},
        {"refused for now again", refuseWith(503), true, "status 503: Uploads are refused for now"},
        {"server away", [&] { stopServer(); }, false, "no answer from the server: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fail();
        tapResend(second);
        ASSERT_TRUE(waitUntil([&] {
            return rowFailed(second) && !drawn(second).uploadingShown && screen->uploadFailure(second);
        }));
        const auto failure = *screen->uploadFailure(second);
        EXPECT_EQ(failure.refused, c.refused);
        EXPECT_EQ(failure.sendingAgainCannotHelp, c.cannotHelp);
        EXPECT_TRUE(failure.cause.starts_with(c.cause)) << failure.cause;
        EXPECT_EQ(failure.cause.find("507"), std::string::npos) << failure.cause;
        EXPECT_EQ(screen->uploadRefusal(second).has_value(), c.refused);
    }
}

} // namespace
} // namespace zorvane::testing
