// Documents, photos and voice messages sent through the screen's own controls, against the local chat server,
// through each event that interrupts an upload: the server refusing it, the hub down, the screen closed while
// it runs, a process that died with it under way or right after its Send, the screen opened again while it
// runs (and its resend tapped there), and its file message left unanswered after the upload. Every case ends
// with two more openings, after which the drawn cell, the store and the server agree: the attachment reached
// the agent once, with its file uploaded once, and shows as delivered, with no failure view. A customer who
// logs out mid-way, the chat closed first or still shown, leaves nothing of the attachment to the next
// customer, on any opening, and nothing of it goes out for the customer who left.

#include "HugePicture.h"
#include "scenarios/ChatScreenAttachmentsFixture.h"
#include "scenarios/RatingAndTopicsDriver.h"
#include "scenarios/ScreenDriver.h"

#include "cells/VoiceMessageCell.h"
#include "chat/UploadsInFlight.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/CustomerSession.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/json/RecordCoder.h"
#include "platform/media/Player.h"
#include "platform/runloop/Executor.h"
#include "platform/ui/Control.h"
#include "platform/ui/DocumentPickerViewController.h"
#include "store/StoreConnection.h"
#include "support/WriteFaults.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>

namespace zorvane::testing {
namespace {

using UploadAnswer = chatserver::ChatState::UploadAnswer;

// Worker jobs wait here while held, and go on to the workers in the order they came when let go: a send's
// reading and storing can be kept under way while its screen closes.
class HeldWorkers final : public Executor, public std::enable_shared_from_this<HeldWorkers> {
  public:
    HeldWorkers() : next_(&Executor::workers()) {}

    // In place of the workers until the returned guard ends, which lets everything held go.
    auto install() {
        previous_ = Executor::installWorkers(shared_from_this());
        auto restore = [](HeldWorkers* workers) {
            workers->release();
            Executor::installWorkers(workers->previous_);
        };
        return std::unique_ptr<HeldWorkers, decltype(restore)>(this, restore);
    }

    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    std::size_t heldCount() const {
        std::lock_guard lock(mutex_);
        return held_.size();
    }
    // The held jobs never run, as in a process that dies while they wait; later jobs run at once.
    void discard() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
            dropped.swap(held_);
        }
    }
    void release() {
        auto jobs = std::make_shared<std::deque<std::function<void()>>>();
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
            jobs->swap(held_);
        }
        runInOrder(next_, previous_, std::move(jobs));
    }

    void execute(std::function<void()> job) override {
        {
            std::lock_guard lock(mutex_);
            if (holding_) return held_.push_back(std::move(job));
        }
        next_->execute(std::move(job));
    }

  private:
    // One after another, each once the one before it has run.
    static void runInOrder(Executor* next, std::shared_ptr<Executor> keep,
                           std::shared_ptr<std::deque<std::function<void()>>> jobs) {
        if (jobs->empty()) return;
        auto job = std::move(jobs->front());
        jobs->pop_front();
        next->execute([next, keep, jobs, job = std::move(job)] {
            job();
            runInOrder(next, keep, jobs);
        });
    }

    Executor* next_;
    std::shared_ptr<Executor> previous_;
    mutable std::mutex mutex_;
    bool holding_ = false;
    std::deque<std::function<void()>> held_;
};

class ChatScreenAttachmentsCases : public ChatScreenAttachmentsTest {
  protected:
    bool rowFailed(const std::string& tempChatId) const {
        const auto* shown = row(tempChatId);
        return shown && shown->isFailed == true;
    }
    bool settled(const std::string& tempChatId) const {
        const auto* shown = row(tempChatId);
        return shown && shown->id != 0 && shown->isFailed != true;
    }
    bool queued(const std::string& tempChatId) {
        const auto waiting = store().getAllUnSendNewChats();
        return std::any_of(waiting.begin(), waiting.end(), [&](const auto& m) { return m.tempChatId == tempChatId; });
    }
    std::vector<ConversationsByUUID> storedRows(const std::string& tempChatId) {
        std::vector<ConversationsByUUID> rows;
        for (auto& stored : store().getAllConversation(screen->conversationUuID))
            if (stored.tempChatId == tempChatId) rows.push_back(std::move(stored));
        return rows;
    }

    // The failed row shows its failure view, and its resend button uploads it again once the server takes it.
    void resendFromTheCell(Kind kind, const std::string& tempChatId) {
        ASSERT_TRUE(advanceUntil([&] { return rowFailed(tempChatId); }, 10)) << "the row did not fail";
        const auto cell = drawn(tempChatId);
        EXPECT_EQ(cell.kind, kind);
        EXPECT_TRUE(cell.failureShown);
        ASSERT_TRUE(cell.resend);
        EXPECT_FALSE(server->state().messageWithTempChatId(screen->conversationUuID, tempChatId));
        server->state().setUploadAnswer({});
        cell.resend->simulateTap();
        // A second tap while the upload runs does nothing.
        if (auto again = drawn(tempChatId).resend) again->simulateTap();
    }

    // Screen, store and server agree that the attachment was delivered once.
    void expectDeliveredOnce(Kind kind, const std::string& tempChatId) {
        // The store's copy of the echo is written off the loop: it is waited for as the screen is.
        ASSERT_TRUE(advanceUntil(
            [&] {
                const auto kept = storedRows(tempChatId);
                return settled(tempChatId) && kept.size() == 1 && kept[0].id == row(tempChatId)->id;
            },
            90))
            << "not delivered";
        const auto cell = drawn(tempChatId);
        EXPECT_EQ(cell.kind, kind);
        EXPECT_FALSE(cell.failureShown);
        EXPECT_EQ(std::count_if(screen->conversationArrayList.begin(), screen->conversationArrayList.end(),
                                [&](const auto& shown) { return shown.tempChatId == tempChatId; }),
                  1);

        const auto history = serverHistory();
        EXPECT_EQ(std::count_if(history.begin(), history.end(), [&](const auto& m) { return m.tempChatId == tempChatId; }),
                  1);
        const auto message = server->state().messageWithTempChatId(screen->conversationUuID, tempChatId);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->id, row(tempChatId)->id);
        ASSERT_TRUE(message->files && message->files->size() == 1);
        const auto file = server->state().file(message->files->front().documentName.value_or(""));
        ASSERT_TRUE(file);
        EXPECT_GT(file->length, 0u);
        EXPECT_EQ(server->state().sizes().files, filesBefore + 1) << "uploaded once";

        const auto stored = storedRows(tempChatId);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].id, message->id);
        EXPECT_NE(stored[0].isFailed, true);
        EXPECT_EQ(stored[0].files.value_or(std::vector<FileDataModel>{}).size(), 1u);
        EXPECT_FALSE(queued(tempChatId));
        EXPECT_TRUE(store().getUploadsInFlight(screen->conversationUuID).empty());
    }

    // The provisional ids of the conversation's stored rows.
    std::set<std::string> storedIds() {
        std::set<std::string> ids;
        for (const auto& stored : store().getAllConversation(screen->conversationUuID))
            ids.insert(stored.tempChatId.value_or(""));
        return ids;
    }
    // The customer's attachment row in the store that was not there `before`.
    std::optional<ConversationsByUUID> storedNewAttachment(const std::set<std::string>& before) {
        for (auto& stored : store().getAllConversation(screen->conversationUuID))
            if (stored.type == "file" && stored.isFromWidget == true && !before.contains(stored.tempChatId.value_or("")))
                return stored;
        return std::nullopt;
    }
    // The row the Send kept before it returned, not there `before`: stored, or, for a document, recorded beside
    // its copy for a worker to store (which may wait for the store's other writers and the disk).
    std::optional<ConversationsByUUID> keptNewAttachment(const std::set<std::string>& before) {
        if (auto stored = storedNewAttachment(before)) return stored;
        for (const auto& [id, text] : outgoingSends())
            if (auto recorded = json::decode<ConversationsByUUID>(text); recorded && !before.contains(id))
                return *recorded;
        return std::nullopt;
    }
    // How the Send of `kind` kept the row `id`: a document's row and its upload's record wait for their worker
    // beside the document's copy; any other's are in the store, in one commit.
    void expectKeptAtSend(Kind kind, const std::string& id) {
        const auto recorded = outgoingSends();
        const bool besideCopy =
            std::any_of(recorded.begin(), recorded.end(), [&](const auto& send) { return send.first == id; });
        EXPECT_EQ(besideCopy, kind == Kind::document);
        EXPECT_EQ(storedRows(id).empty(), kind == Kind::document);
        EXPECT_EQ(store().getUploadsInFlight(screen->conversationUuID),
                  kind == Kind::document ? std::vector<std::string>{} : std::vector<std::string>{id});
    }

    // Opens the screen and taps the Send of an attachment of `kind` while `workers` hold what follows it (the
    // read of a recording, the storing of a document's rows and content): the row the Send kept; `before` gets the
    // ids of the rows stored earlier.
    std::optional<ConversationsByUUID> sendWithItsWorkHeld(Kind kind, const std::string& name, HeldWorkers& workers,
                                                           std::set<std::string>& before) {
        if (screen) reopen();
        else openOnline();
        filesBefore = server->state().sizes().files;
        before = storedIds();
        tapSend(kind, name, [&] { workers.hold(); });
        if (!advanceUntil([&] { return workers.heldCount() > 0; }, 5)) {
            ADD_FAILURE() << "the send started no work";
            return std::nullopt;
        }
        return keptNewAttachment(before);
    }

    static constexpr std::pair<Kind, const char*> everyKind[] = {
        {Kind::document, "document"}, {Kind::photo, "photo"}, {Kind::voice, "voice message"}};

    // The server's files before the case began.
    std::size_t filesBefore = 0;
};

constexpr std::string_view uploadPath = "/api/Chat/UploadFilesNew";

enum class Event { success, refused, hubDown, closedMidUpload, deadProcess, reopenedTwice };

TEST_F(ChatScreenAttachmentsCases, EachAttachmentIsDeliveredOnceWhateverInterruptsItsUpload) {
    const std::pair<Kind, const char*> kinds[] = {
        {Kind::document, "document"}, {Kind::photo, "photo"}, {Kind::voice, "voice message"}};
    const std::pair<Event, const char*> events[] = {
        {Event::success, "success"},
        {Event::refused, "upload refused"},
        {Event::hubDown, "hub down"},
        {Event::closedMidUpload, "screen closed mid-upload"},
        {Event::deadProcess, "a new screen after one abandoned by a dead process"},
        {Event::reopenedTwice, "reopened twice"},
    };
    int cases = 0;
    for (const auto& [kind, kindName] : kinds) {
        for (const auto& [event, eventName] : events) {
            SCOPED_TRACE(std::string(kindName) + ", " + eventName);
            server->state().setUploadAnswer({});
            if (screen) reopen();
            else openOnline();
            filesBefore = server->state().sizes().files;
            if (event == Event::refused || event == Event::deadProcess)
                server->state().setUploadAnswer({.kind = UploadAnswer::Kind::refused, .status = 503});
            if (event == Event::hubDown) {
                server->setHubOutage(true);
                ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
            }
            // The upload's reply waits until the screen has closed (or opened again twice), so that it always
            // comes after.
            const bool midUpload = event == Event::closedMidUpload || event == Event::reopenedTwice;
            if (midUpload) server->router().holdPath(std::string(uploadPath));
            const auto id = sendAttachment(kind, "case-" + std::to_string(++cases) + ".pdf");
            ASSERT_FALSE(id.empty());
            if (midUpload)
                ASSERT_TRUE(advanceUntil([&] { return server->router().parkedCount() == 1; }, 10)) << "no upload";

            switch (event) {
            case Event::success: break;
            case Event::refused:
                resendFromTheCell(kind, id);
                break;
            case Event::hubDown:
                // Uploaded, the message waits in the queue: drawn as on its way, not failed.
                ASSERT_TRUE(waitUntil([&] { return queued(id) && server->state().sizes().files == filesBefore + 1; }));
                env.runUntilIdle();
                EXPECT_FALSE(rowFailed(id));
                EXPECT_FALSE(drawn(id).failureShown);
                server->setHubOutage(false);
                break;
            case Event::closedMidUpload:
                // The reply comes after the screen has gone: its outcome is stored all the same.
                screen->close();
                server->router().releasePath(uploadPath);
                ASSERT_TRUE(waitUntil([&] { return store().getUploadsInFlight(screen->conversationUuID).empty(); }));
                EXPECT_TRUE(queued(id));
                reopen();
                break;
            case Event::deadProcess: {
                ASSERT_TRUE(advanceUntil([&] { return rowFailed(id); }, 10));
                // The store as a process killed mid-upload leaves it: the row on its way, the upload recorded,
                // and nobody in this process running it.
                store().updateFailedStatus(id, false);
                store().saveUploadsInFlight({id}, screen->conversationUuID);
                ASSERT_FALSE(UploadsInFlight::current()->isRunning(id));
                reopen();
                resendFromTheCell(kind, id);
                break;
            }
            case Event::reopenedTwice:
                reopen();
                reopen();
                server->router().releasePath(uploadPath);
                break;
            }
            expectDeliveredOnce(kind, id);
            for (int opening = 0; opening < 2; ++opening) {
                reopen();
                expectDeliveredOnce(kind, id);
            }
        }
    }
}

TEST_F(ChatScreenAttachmentsCases, AScreenOpenedWhileAnUploadRunsShowsItsFailureWithItsResend) {
    // The next screen opens while the Send's content is still being stored (it reads the row without it), or
    // while the upload runs, its refusal held until it lands before the screen closes, between the close and
    // the next opening, or after the next screen has read the store: the row fails on that screen each time,
    // and its resend delivers it.
    enum class Order {
        openedBeforeTheContentIsStored,
        refusedBeforeTheClose,
        refusedBetweenTheScreens,
        refusedAfterTheOpening
    };
    const std::pair<Order, const char*> orders[] = {
        {Order::openedBeforeTheContentIsStored, "opened before the content is stored"},
        {Order::refusedBeforeTheClose, "refused before the close"},
        {Order::refusedBetweenTheScreens, "refused between the screens"},
        {Order::refusedAfterTheOpening, "refused after the opening"}};
    auto workers = std::make_shared<HeldWorkers>();
    const auto installed = workers->install();
    int sent = 0;
    for (const auto& [order, name] : orders) {
        SCOPED_TRACE(name);
        server->state().setUploadAnswer({.kind = UploadAnswer::Kind::refused, .status = 503});
        const auto file = "while-reopening-" + std::to_string(++sent) + ".pdf";
        if (order == Order::openedBeforeTheContentIsStored) {
            std::set<std::string> before;
            const auto stored = sendWithItsWorkHeld(Kind::document, file, *workers, before);
            ASSERT_TRUE(stored) << "not kept at Send";
            reopen();
            workers->release();
            const auto id = stored->tempChatId.value_or("");
            resendFromTheCell(Kind::document, id);
            expectDeliveredOnce(Kind::document, id);
            continue;
        }
        if (screen) reopen();
        else openOnline();
        filesBefore = server->state().sizes().files;
        server->router().holdPath(std::string(uploadPath));
        const auto id = sendAttachment(Kind::document, file);
        ASSERT_TRUE(advanceUntil([&] { return server->router().parkedCount() == 1; }, 10)) << "no upload";
        switch (order) {
        case Order::openedBeforeTheContentIsStored: break;
        case Order::refusedBeforeTheClose:
            server->router().releasePath(uploadPath);
            ASSERT_TRUE(waitUntil([&] { return rowFailed(id); }));
            reopen();
            break;
        case Order::refusedBetweenTheScreens:
            screen->close();
            server->router().releasePath(uploadPath);
            ASSERT_TRUE(waitUntil([&] { return store().getUploadsInFlight(screen->conversationUuID).empty(); }));
            reopen();
            break;
        case Order::refusedAfterTheOpening:
            reopen();
            EXPECT_FALSE(rowFailed(id)) << "failed while its upload runs";
            server->router().releasePath(uploadPath);
            break;
        }
        resendFromTheCell(Kind::document, id);
        expectDeliveredOnce(Kind::document, id);
    }
}

class ChatScreenAttachmentsOnAFullDisk : public ChatScreenAttachmentsCases {
  protected:
    void SetUp() override {
        ChatScreenAttachmentsCases::SetUp();
        // Connections opened before the faulty file system was there are opened again through it.
        StoreConnection::invalidateAll();
    }
    WriteFaults faults{env.documents().path().string()};
};

// The disk fills while an attachment uploads, with the hub down: its file message cannot be queued, so the
// customer's session holds it with the server's record of its file. It stays on its way, goes at the next join
// without a second upload, and once there is room the store keeps it: delivered once, uploaded once.
TEST_F(ChatScreenAttachmentsOnAFullDisk, AnUploadedFileWhoseMessageCannotBeQueuedGoesOnceWithoutASecondUpload) {
    openOnline();
    filesBefore = server->state().sizes().files;
    server->router().holdPath(std::string(uploadPath));
    const auto id = sendAttachment(Kind::document, "full-disk.pdf");
    ASSERT_TRUE(advanceUntil([&] { return server->router().parkedCount() == 1; }, 10)) << "no upload";
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
    faults.failEveryWrite(WriteFaults::Kind::full);
    server->router().releasePath(uploadPath);
    ASSERT_TRUE(advanceUntil([&] { return !UploadsInFlight::current()->isRunning(id); }, 10)) << "no upload reply";
    letTimePass(2);
    EXPECT_FALSE(rowFailed(id)) << "its message was given up";
    EXPECT_FALSE(queued(id));

    server->setHubOutage(false);
    ASSERT_TRUE(advanceUntil([&] { return isOnline(); }, 90));
    ASSERT_TRUE(advanceUntil([&] { return settled(id); }, 30)) << "the join did not send it";
    faults.heal();
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        expectDeliveredOnce(Kind::document, id);
    }
}

// The disk is full at a document's Send, so its row is not kept; it has room by the time the upload answers,
// with the hub down: the upload's outcome writes the row with its queued file message, so that a screen opened
// before the hub is back reads it from the store on its way, and it goes once, uploaded once.
TEST_F(ChatScreenAttachmentsOnAFullDisk, ARowTheStoreCouldNotKeepAtItsSendIsWrittenWithItsUploadsOutcome) {
    openOnline();
    filesBefore = server->state().sizes().files;
    server->router().holdPath(std::string(uploadPath));
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
    faults.failEveryWrite(WriteFaults::Kind::full);
    const auto id = sendAttachment(Kind::document, "kept-with-its-outcome.pdf");
    ASSERT_TRUE(advanceUntil([&] { return server->router().parkedCount() == 1; }, 10)) << "no upload";
    ASSERT_TRUE(storedRows(id).empty());
    faults.heal();
    server->router().releasePath(uploadPath);
    ASSERT_TRUE(advanceUntil([&] { return !UploadsInFlight::current()->isRunning(id) && queued(id); }, 10))
        << "no outcome kept";
    const auto stored = storedRows(id);
    ASSERT_EQ(stored.size(), 1u) << "the row is not written with its outcome";
    EXPECT_NE(stored[0].isFailed, true);
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        closeAndLetGo();
        openScreen();
        env.runUntilIdle();
        ASSERT_TRUE(row(id)) << "not shown by a new screen";
        EXPECT_FALSE(rowFailed(id));
    }
    server->setHubOutage(false);
    expectDeliveredOnce(Kind::document, id);
    EXPECT_EQ(timesUploaded(id), 1u);
    EXPECT_EQ(timesSent("kept-with-its-outcome.pdf"), 1u);
}

// The disk is full from the Send on, the hub up: nothing of the attachment can be kept, so the customer's
// session holds its row and its file message; the file is uploaded once, its message goes at once, and once
// there is room the store keeps it.
TEST_F(ChatScreenAttachmentsOnAFullDisk, AnAttachmentSentOnAFullDiskIsUploadedOnceAndDeliveredOnce) {
    for (const auto kind : {Kind::document, Kind::photo}) {
        SCOPED_TRACE(kind == Kind::document ? "document" : "photo");
        if (screen) reopen();
        else openOnline();
        filesBefore = server->state().sizes().files;
        faults.failEveryWrite(WriteFaults::Kind::full);
        const auto id = sendAttachment(kind, "sent-on-a-full-disk.pdf");
        ASSERT_TRUE(advanceUntil([&] { return settled(id); }, 30)) << "not delivered";
        EXPECT_FALSE(rowFailed(id));
        letTimePass(3);
        EXPECT_EQ(server->state().sizes().files, filesBefore + 1) << "uploaded again";
        faults.heal();
        for (int opening = 0; opening < 2; ++opening) {
            SCOPED_TRACE(opening);
            reopen();
            expectDeliveredOnce(kind, id);
        }
    }
}

// The disk is full when an upload's outcome is to be kept, and its screen has gone: the reply comes with the chat
// closed, or with a new screen open, or the outcome waits on the attachment worker as the screen closes. The
// customer's session holds what the store could not keep, as it does for an open screen: the next opening (or
// the screen open) shows the attachment on its way and sends its message without a second upload; a refused
// upload shows failed with its resend. The disk heals before that opening, or after it.
TEST_F(ChatScreenAttachmentsOnAFullDisk, AnUploadsOutcomeTheStoreCannotKeepAfterItsScreenWentIsSentOnceWithoutASecondUpload) {
    enum class Route { replyWithTheChatClosed, replyWithANewScreenOpen, outcomeOnTheWorkerAsTheScreenCloses, refusedWithANewScreenOpen };
    struct Case {
        Kind kind;
        Route route;
        bool healsBeforeTheNextOpening;
        const char* name;
    };
    const Case cases[] = {
        {Kind::document, Route::replyWithTheChatClosed, false, "document, reply with the chat closed"},
        {Kind::photo, Route::replyWithTheChatClosed, true, "photo, reply with the chat closed, healed before the opening"},
        {Kind::voice, Route::replyWithTheChatClosed, false, "voice message, reply with the chat closed"},
        {Kind::document, Route::outcomeOnTheWorkerAsTheScreenCloses, true, "document, outcome on the worker, healed"},
        {Kind::photo, Route::outcomeOnTheWorkerAsTheScreenCloses, false, "photo, outcome on the worker"},
        {Kind::voice, Route::outcomeOnTheWorkerAsTheScreenCloses, true, "voice message, outcome on the worker, healed"},
        {Kind::document, Route::replyWithANewScreenOpen, false, "document, reply with a new screen open"},
        {Kind::voice, Route::refusedWithANewScreenOpen, false, "voice message, refused with a new screen open"},
    };
    auto workers = std::make_shared<HeldWorkers>();
    const auto installed = workers->install();
    int sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->state().setUploadAnswer({});
        if (screen) reopen();
        else openOnline();
        filesBefore = server->state().sizes().files;
        server->router().holdPath(std::string(uploadPath));
        const auto id = sendAttachment(c.kind, "outcome-" + std::to_string(++sent) + ".pdf");
        ASSERT_FALSE(id.empty());
        ASSERT_TRUE(advanceUntil([&] { return server->router().parkedCount() == 1; }, 10)) << "no upload";
        const bool refused = c.route == Route::refusedWithANewScreenOpen;
        if (refused) server->state().setUploadAnswer({.kind = UploadAnswer::Kind::refused, .status = 503});
        switch (c.route) {
        case Route::replyWithTheChatClosed:
            screen->close();
            ASSERT_TRUE(waitUntil([&] { return server->hubConnectionCount() == 0; }));
            faults.failEveryWrite(WriteFaults::Kind::full);
            server->router().releasePath(uploadPath);
            break;
        case Route::outcomeOnTheWorkerAsTheScreenCloses:
            faults.failEveryWrite(WriteFaults::Kind::full);
            workers->hold();
            server->router().releasePath(uploadPath);
            ASSERT_TRUE(advanceUntil([&] { return workers->heldCount() > 0; }, 10)) << "no outcome to keep";
            screen->close();
            workers->release();
            break;
        case Route::replyWithANewScreenOpen:
        case Route::refusedWithANewScreenOpen:
            reopen();
            faults.failEveryWrite(WriteFaults::Kind::full);
            server->router().releasePath(uploadPath);
            break;
        }
        ASSERT_TRUE(advanceUntil([&] { return !UploadsInFlight::current()->isRunning(id); }, 10)) << "no outcome";
        if (c.healsBeforeTheNextOpening) faults.heal();
        if (c.route != Route::replyWithANewScreenOpen && !refused) reopen();
        if (refused) {
            // The open screen shows it failed, with its resend; the server has no file of it.
            resendFromTheCell(c.kind, id);
            ASSERT_TRUE(advanceUntil([&] { return settled(id); }, 30)) << "not sent again";
            faults.heal();
        } else {
            // On its way, and sent from memory (the disk may still be full) without a second upload.
            ASSERT_TRUE(row(id));
            EXPECT_FALSE(drawn(id).failureShown) << "shown failed";
            ASSERT_TRUE(advanceUntil([&] { return settled(id); }, 30)) << "its message was not sent";
            letTimePass(2);
            EXPECT_EQ(server->state().sizes().files, filesBefore + 1) << "uploaded again";
            faults.heal();
        }
        for (int opening = 0; opening < 2; ++opening) {
            SCOPED_TRACE(opening);
            reopen();
            expectDeliveredOnce(c.kind, id);
        }
    }
}

// The file message of an upload the store could not keep is held with the server's record of its file; the
// server never answers it, so it fails. Its resend, the disk still full, sends the message for that file, not
// the file again.
TEST_F(ChatScreenAttachmentsOnAFullDisk, AHeldFileMessageThatFailedIsResentWithoutUploadingItsFileAgain) {
    for (const auto& [kind, kindName] : everyKind) {
        SCOPED_TRACE(kindName);
        if (screen) reopen();
        else openOnline();
        filesBefore = server->state().sizes().files;
        server->state().messageFaults().ignoreFileMessages(true);
        faults.failEveryWrite(WriteFaults::Kind::full);
        const auto id = sendAttachment(kind, "held-unanswered-" + std::string(kindName) + ".pdf");
        ASSERT_TRUE(waitUntil([&] { return server->state().sizes().files == filesBefore + 1; })) << "not uploaded";
        ASSERT_TRUE(advanceUntil([&] { return rowFailed(id); }, 5 * ChatViewController::unsentFlushInterval));
        server->state().messageFaults().ignoreFileMessages(false);
        resendFromTheCell(kind, id);
        ASSERT_TRUE(advanceUntil([&] { return settled(id); }, 30)) << "its message was not sent again";
        EXPECT_EQ(server->state().sizes().files, filesBefore + 1) << "uploaded again";
        faults.heal();
        for (int opening = 0; opening < 2; ++opening) {
            SCOPED_TRACE(opening);
            reopen();
            expectDeliveredOnce(kind, id);
        }
    }
}

// A failed attachment uploaded again while the hub is down: its outcome's commit takes the failure off the stored
// row, so that every screen opened before the hub is back shows it on its way, not failed.
TEST_F(ChatScreenAttachmentsCases, AFailedAttachmentUploadedAgainWhileTheHubIsDownIsOnItsWayAtEveryOpening) {
    openOnline();
    filesBefore = server->state().sizes().files;
    server->state().setUploadAnswer({.kind = UploadAnswer::Kind::refused, .status = 503});
    const auto id = sendAttachment(Kind::document, "uploaded-again-offline.pdf");
    ASSERT_TRUE(advanceUntil([&] { return rowFailed(id); }, 10));
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
    resendFromTheCell(Kind::document, id);
    ASSERT_TRUE(waitUntil([&] { return queued(id) && server->state().sizes().files == filesBefore + 1; }));
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        closeAndLetGo();
        openScreen();
        env.runUntilIdle();
        ASSERT_TRUE(row(id));
        EXPECT_FALSE(rowFailed(id));
        EXPECT_FALSE(drawn(id).failureShown);
        const auto stored = storedRows(id);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_NE(stored[0].isFailed, true);
    }
    server->setHubOutage(false);
    expectDeliveredOnce(Kind::document, id);
}

// The echo of a document is left to the attachment worker; a later message of the agent's is stored meanwhile;
// then the worker's write fails on a full disk. The sync point never passes the echo while the store lacks it;
// the customer's session holds the row, and the store's retry writes it within two seconds of the disk having
// room, with the server's id (the main loop's next write leaves it to the retry). The disk heals before that
// write, or stays full through one (the agent's next message, held as well).
TEST_F(ChatScreenAttachmentsOnAFullDisk, AnEchoWhoseWriteFailsIsWrittenOnceThereIsRoomAndTheSyncPointWaitsForIt) {
    const std::pair<bool, const char*> cases[] = {{false, "healed before the next write"},
                                                  {true, "full through the next write"}};
    server->hub().agent().setEnabled(false);
    auto workers = std::make_shared<HeldWorkers>();
    const auto installed = workers->install();
    const auto stored = [&](std::int64_t id) {
        const auto found = store().tryChechIfMessageExist(id);
        return found && *found;
    };
    int sent = 0;
    for (const auto& [fullThroughOne, name] : cases) {
        SCOPED_TRACE(name);
        if (screen) reopen();
        else openOnline();
        filesBefore = server->state().sizes().files;
        // The file message waits at the server until the worker that will store its echo is held.
        server->state().messageFaults().hold("NewChat");
        const auto id = sendAttachment(Kind::document, "echo-" + std::to_string(++sent) + ".pdf");
        // Real time only from here: a flush on the manual clock would send the message past the hold.
        ASSERT_TRUE(waitUntil([&] { return server->hub().heldCount() == 1; })) << "no file message";
        workers->hold();
        server->state().messageFaults().release("NewChat");
        server->hub().releaseHeld("NewChat");
        ASSERT_TRUE(waitUntil([&] { return settled(id); })) << "no echo";
        const auto echo = row(id)->id;
        const auto agent = [&](const std::string& text) {
            const auto message = server->injectAgentMessage({.conversationUid = screen->conversationUuID, .content = text});
            EXPECT_TRUE(message);
            if (!message) return std::int64_t{0};
            EXPECT_TRUE(waitUntil([&] { return screen->conversationArrayList.indexOfId(message->id).has_value(); }))
                << "not shown: " << text;
            return message->id;
        };
        const auto later = agent("After the document");
        EXPECT_TRUE(stored(later));
        EXPECT_LT(CustomUserDefaultChat::sheard().getLastMessageId(), echo) << "the sync point passed the echo";
        faults.failEveryWrite(WriteFaults::Kind::full);
        workers->release();
        // The worker's write fails: the customer's session holds the row.
        EXPECT_TRUE(waitUntil([&] { return !DatabaseChat::unkeptRows(*CustomerSession::current()).empty(); }))
            << "the echo's row is not held";
        EXPECT_FALSE(stored(echo));
        EXPECT_LT(CustomUserDefaultChat::sheard().getLastMessageId(), echo) << "the sync point passed the echo";
        std::int64_t whileFull = 0;
        if (fullThroughOne) {
            whileFull = agent("While the disk is full");
            EXPECT_FALSE(stored(whileFull));
        }
        faults.heal();
        const auto next = agent("Once there is room");
        ASSERT_TRUE(stored(next));
        if (!stored(echo))
            EXPECT_LT(CustomUserDefaultChat::sheard().getLastMessageId(), echo) << "the sync point passed the echo";
        EXPECT_TRUE(advanceUntil([&] { return stored(echo) && (!whileFull || stored(whileFull)); }, 2, 0.5))
            << "what was held was not written within two seconds of room";
        const auto rows = storedRows(id);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].id, echo);

        // A rejoin and two openings: the store, the screen and the server agree, and the sync point is at the end.
        const auto joinsBefore = joins();
        server->dropHubConnections();
        ASSERT_TRUE(advanceUntil([&] { return joins() > joinsBefore && isOnline(); }, 90));
        letTimePass(2);
        ASSERT_FALSE(serverHistory().empty());
        // The rejoin's catch-up comes back over the network, in real time, however loaded the machine.
        EXPECT_TRUE(waitUntil(
            [&] { return CustomUserDefaultChat::sheard().getLastMessageId() == serverHistory().back().id; }))
            << "the sync point is at " << CustomUserDefaultChat::sheard().getLastMessageId() << ", not at "
            << serverHistory().back().id;
        for (int opening = 0; opening < 2; ++opening) {
            SCOPED_TRACE(opening);
            reopen();
            expectDeliveredOnce(Kind::document, id);
            for (const auto& message : serverHistory()) EXPECT_TRUE(stored(message.id)) << message.content.value_or("");
        }
    }
}

// A message of the agent's is missed while the hub is down; at the rejoin the catch-up is asked and its answer
// held; meanwhile a document is sent and its echo stored. The echo's store write does not carry the sync point
// past what the catch-up owes: when the catch-up's answer meets a full disk, the next one brings the missed
// message again, and it is stored.
TEST_F(ChatScreenAttachmentsOnAFullDisk, AnEchoStoredWhileACatchUpIsOwedLeavesTheSyncPointForTheCatchUp) {
    server->hub().agent().setEnabled(false);
    openOnline();
    filesBefore = server->state().sizes().files;
    const auto stored = [&](std::int64_t id) {
        const auto found = store().tryChechIfMessageExist(id);
        return found && *found;
    };
    // A message the store has, for the catch-up to start from.
    const auto first = send("Before the drop");
    ASSERT_TRUE(waitUntil([&] { return row(first) && row(first)->id != 0; }));
    server->state().messageFaults().hold("SyncMessages");
    const auto joinsBefore = joins();
    // The hub is down while the agent writes: after a plain drop the widget comes back at once, and the
    // message could reach its new connection live instead of being owed by the catch-up.
    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return server->hubConnectionCount() == 0; }));
    // The first connection's own catch-up, sent once its first text named the customer, may have come only
    // after the hold: it goes nowhere now, and the one held is the rejoin's.
    server->hub().releaseHeld("SyncMessages", true);
    const auto missed = server->injectAgentMessage({.conversationUid = screen->conversationUuID, .content = "Missed"});
    ASSERT_TRUE(missed);
    server->setHubOutage(false);
    ASSERT_TRUE(advanceUntil([&] { return joins() > joinsBefore && server->hub().heldCount() == 1; }, 90))
        << "no catch-up asked";
    const auto id = sendAttachment(Kind::document, "while-the-catch-up-is-owed.pdf");
    ASSERT_TRUE(advanceUntil(
        [&] {
            const auto kept = storedRows(id);
            return settled(id) && kept.size() == 1 && kept[0].id == row(id)->id;
        },
        30))
        << "the echo was not stored";
    letTimePass(1);
    EXPECT_LT(CustomUserDefaultChat::sheard().getLastMessageId(), missed->id)
        << "the sync point passed a message the catch-up owes";

    // The catch-up's answer cannot be stored; the next connection's brings the missed message again.
    faults.failEveryWrite(WriteFaults::Kind::full);
    server->state().messageFaults().release("SyncMessages");
    server->hub().releaseHeld("SyncMessages");
    letTimePass(2);
    faults.heal();
    const auto rejoins = joins();
    server->dropHubConnections();
    ASSERT_TRUE(advanceUntil([&] { return joins() > rejoins && stored(missed->id); }, 90))
        << "the missed message was never stored";
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        reopen();
        expectDeliveredOnce(Kind::document, id);
        EXPECT_TRUE(stored(missed->id));
    }
}

TEST_F(ChatScreenAttachmentsCases, AnAttachmentSentAsItsScreenClosesIsStoredFailedAndResentOnce) {
    const std::pair<Kind, const char*> cases[] = {{Kind::voice, "voice message, closed while its recording is read"},
                                                  {Kind::document, "document, closed while its content is stored"},
                                                  {Kind::photo, "photo, closed while its upload is prepared"}};
    auto workers = std::make_shared<HeldWorkers>();
    const auto installed = workers->install();
    int sent = 0;
    for (const auto& [kind, kindName] : cases) {
        SCOPED_TRACE(kindName);
        if (screen) reopen();
        else openOnline();
        filesBefore = server->state().sizes().files;
        const auto before = storedIds();
        const auto storedNew = [&] { return keptNewAttachment(before); };

        tapSend(kind, "closing-" + std::to_string(++sent) + ".pdf", [&] { workers->hold(); });
        ASSERT_TRUE(advanceUntil([&] { return workers->heldCount() > 0; }, 5)) << "the send started no work";
        // Kept from the Send on, on its way, its upload recorded.
        const auto stored = storedNew();
        ASSERT_TRUE(stored) << "not kept at Send";
        EXPECT_NE(stored->isFailed, true);
        expectKeptAtSend(kind, stored->tempChatId.value_or(""));
        screen->close();
        workers->release();
        // Failed without its screen, with nothing left under way.
        ASSERT_TRUE(waitUntil([&] {
            const auto now = storedNew();
            return now && now->isFailed == true;
        })) << "the sent attachment was lost";
        const auto id = storedNew()->tempChatId.value_or("");
        EXPECT_TRUE(store().getUploadsInFlight(screen->conversationUuID).empty());
        EXPECT_FALSE(server->state().messageWithTempChatId(screen->conversationUuID, id));

        reopen();
        resendFromTheCell(kind, id);
        expectDeliveredOnce(kind, id);
        for (int opening = 0; opening < 2; ++opening) {
            reopen();
            expectDeliveredOnce(kind, id);
        }
    }
}

TEST_F(ChatScreenAttachmentsCases, AnAttachmentWhoseProcessDiesRightAfterItsSendIsFailedAndResentOnce) {
    // The process dies while the Send's work waits on a worker: a document's content and a voice message's
    // recording are not in its row yet; a photo's is.
    const std::pair<Kind, const char*> kinds[] = {
        {Kind::document, "document"}, {Kind::photo, "photo"}, {Kind::voice, "voice message"}};
    int sent = 0;
    for (const auto& [kind, kindName] : kinds) {
        SCOPED_TRACE(kindName);
        auto workers = std::make_shared<HeldWorkers>();
        const auto installed = workers->install();
        std::set<std::string> before;
        const auto stored = sendWithItsWorkHeld(kind, "dying-" + std::to_string(++sent) + ".pdf", *workers, before);
        ASSERT_TRUE(stored) << "not kept at Send";
        const auto id = stored->tempChatId.value_or("");
        EXPECT_NE(stored->isFailed, true);
        expectKeptAtSend(kind, id);

        // What the process knew in memory is gone, and its work never runs.
        workers->discard();
        UploadsInFlight::current()->forgetAll();
        reopen();

        // Failed on the next opening, with its resend, which reads what it needs again and delivers it once.
        ASSERT_TRUE(rowFailed(id));
        if (kind == Kind::voice) {
            // It plays from its recording meanwhile.
            auto cell = std::dynamic_pointer_cast<AudioPlayerTVCell>(drawn(id).cell);
            ASSERT_TRUE(cell && cell->buttonPlay.lock());
            cell->buttonPlay.lock()->simulateTap();
            env.runUntilIdle();
            ASSERT_TRUE(cell->localFileURL());
            EXPECT_EQ(std::filesystem::path(cell->localFileURL()->path()).parent_path(),
                      *ownWidgetFolder(FileManager::defaultManager(), recordingsFolderName));
        }
        resendFromTheCell(kind, id);
        expectDeliveredOnce(kind, id);
        for (int opening = 0; opening < 2; ++opening) {
            reopen();
            expectDeliveredOnce(kind, id);
        }
    }
}

// A document's process dies right after its Send, with the row recorded beside the copy, and the next opening
// finds the disk full: it cannot store the row failed, and the record stays for an opening with room, which shows
// the row once, failed with its resend, which delivers it once.
TEST_F(ChatScreenAttachmentsOnAFullDisk, ASendADeadProcessRecordedOutlivesAnOpeningThatCannotStoreIt) {
    auto workers = std::make_shared<HeldWorkers>();
    const auto installed = workers->install();
    std::set<std::string> before;
    const auto stored = sendWithItsWorkHeld(Kind::document, "recorded-before-a-full-disk.pdf", *workers, before);
    ASSERT_TRUE(stored) << "not kept at Send";
    const auto id = stored->tempChatId.value_or("");
    expectKeptAtSend(Kind::document, id);
    workers->discard();
    UploadsInFlight::current()->forgetAll();

    faults.failEveryWrite(WriteFaults::Kind::full);
    reopen();
    letTimePass(2);
    ASSERT_TRUE(storedRows(id).empty()) << "written on a full disk";
    faults.heal();
    reopen();
    ASSERT_EQ(std::ranges::count_if(screen->conversationArrayList,
                                    [&](const ConversationsByUUID& shown) { return shown.tempChatId == id; }),
              1) << "not shown once by the opening with room";
    ASSERT_NO_FATAL_FAILURE(resendFromTheCell(Kind::document, id));
    expectDeliveredOnce(Kind::document, id);
    reopen();
    expectDeliveredOnce(Kind::document, id);
}

TEST_F(ChatScreenAttachmentsCases, ARecordingGoneBeforeItIsReadMakesNoMessageOnAnyOpening) {
    auto workers = std::make_shared<HeldWorkers>();
    const auto installed = workers->install();
    std::set<std::string> before;
    ASSERT_TRUE(sendWithItsWorkHeld(Kind::voice, "", *workers, before)) << "not stored at Send";

    // The recording goes before its read: nothing was recorded to send.
    std::filesystem::remove_all(*ownWidgetFolder(FileManager::defaultManager(), recordingsFolderName));
    workers->release();
    const auto lineSeen = [&] {
        const auto lines = log.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [](const auto& line) { return line.starts_with("Error reading file data: "); });
    };
    ASSERT_TRUE(advanceUntil(lineSeen, 10)) << "no line says the recording could not be read";
    env.runUntilIdle();

    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        if (opening > 0) reopen();
        EXPECT_FALSE(storedNewAttachment(before)) << "a message was made of nothing";
        const auto shownForIt = [&](const ConversationsByUUID& shown) {
            return shown.type == "file" && !before.contains(shown.tempChatId.value_or(""));
        };
        EXPECT_TRUE(std::none_of(screen->conversationArrayList.begin(), screen->conversationArrayList.end(),
                                 shownForIt))
            << "a row is shown for it";
        EXPECT_TRUE(store().getUploadsInFlight(screen->conversationUuID).empty());
        EXPECT_TRUE(store().getAllUnSendNewChats().empty());
        EXPECT_EQ(server->state().sizes().files, filesBefore);
    }
}

TEST_F(ChatScreenAttachmentsCases, TheCustomersOwnVoiceMessagePlaysFromItsRecordingUntilTheServerHasIt) {
    openOnline();
    // Where the drawn voice cell of the row plays from, while it plays.
    const auto playingFrom = [&](const std::string& tempChatId) -> std::optional<std::filesystem::path> {
        auto cell = std::dynamic_pointer_cast<AudioPlayerTVCell>(drawn(tempChatId).cell);
        if (!cell || !cell->player() || cell->player()->rate() <= 0 || !cell->localFileURL()) return std::nullopt;
        return std::filesystem::path(cell->localFileURL()->path());
    };
    // Taps the play button of the drawn voice cell; where it plays from.
    const auto play = [&](const std::string& tempChatId) -> std::optional<std::filesystem::path> {
        auto cell = std::dynamic_pointer_cast<AudioPlayerTVCell>(drawn(tempChatId).cell);
        if (!cell || !cell->buttonPlay.lock()) return std::nullopt;
        cell->buttonPlay.lock()->simulateTap();
        env.runUntilIdle();
        return playingFrom(tempChatId);
    };
    const auto recordings = *ownWidgetFolder(FileManager::defaultManager(), recordingsFolderName);

    server->setHubOutage(true);
    ASSERT_TRUE(waitUntil([&] { return !isOnline(); }));
    const auto onItsWay = sendAttachment(Kind::voice, "");
    ASSERT_TRUE(waitUntil([&] { return queued(onItsWay); }));
    server->state().setUploadAnswer({.kind = UploadAnswer::Kind::refused, .status = 503});
    const auto failed = sendAttachment(Kind::voice, "");
    ASSERT_TRUE(advanceUntil([&] { return rowFailed(failed); }, 10));
    for (const auto& id : {onItsWay, failed}) {
        const auto from = play(id);
        ASSERT_TRUE(from);
        EXPECT_EQ(from->parent_path(), recordings);
    }

    // Still played from its recording after every reopening, also while the agent's answers redraw the table,
    // and still failed with its resend.
    server->setHubOutage(false);
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        reopen();
        ASSERT_TRUE(rowFailed(failed));
        // Still playing: a reopening does not stop it.
        const auto reopened = playingFrom(failed);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->parent_path(), recordings);
        const auto answer = "Heard you, take " + std::to_string(opening);
        ASSERT_TRUE(server->injectAgentMessage({.conversationUid = screen->conversationUuID, .content = answer}).ok());
        ASSERT_TRUE(waitUntil([&] {
            const auto shown = screenContents();
            return std::find(shown.begin(), shown.end(), answer) != shown.end();
        }));
        env.runUntilIdle();
        const auto redrawn = playingFrom(failed);
        ASSERT_TRUE(redrawn) << "the reload stopped it or lost it";
        EXPECT_EQ(redrawn->parent_path(), recordings);
        const auto cell = drawn(failed);
        EXPECT_TRUE(cell.failureShown);
        EXPECT_TRUE(cell.resend && !cell.resend->isHidden());
    }
    EXPECT_FALSE(server->state().messageWithTempChatId(screen->conversationUuID, failed));

    // From the content its row kept once the recording is gone.
    std::filesystem::remove_all(recordings);
    reopen();
    const auto kept = play(failed);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->parent_path(), *ownWidgetFolder(FileManager::defaultManager(), voiceMessagesFolderName));
    EXPECT_TRUE(std::filesystem::is_regular_file(*kept));
    // Never fetched.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("Voice message not downloaded"), std::string::npos) << line;
}

TEST_F(ChatScreenAttachmentsCases, AResendOnAReopenedScreenWaitsForTheUploadAnEarlierScreenStartedAndTheNextTapWorks) {
    for (const auto& [kind, kindName] : everyKind) {
        SCOPED_TRACE(kindName);
        if (screen) reopen();
        else openOnline();
        filesBefore = server->state().sizes().files;
        server->state().setUploadAnswer({.kind = UploadAnswer::Kind::refused, .status = 503});
        const auto id = sendAttachment(kind, "resent-" + std::string(kindName) + ".pdf");
        ASSERT_TRUE(advanceUntil([&] { return rowFailed(id); }, 10));

        // The resend's upload goes unanswered, and the customer leaves and comes back meanwhile.
        server->state().setUploadAnswer({});
        server->router().holdPath(std::string(uploadPath));
        ASSERT_TRUE(drawn(id).resend);
        drawn(id).resend->simulateTap();
        ASSERT_TRUE(waitUntil([&] { return server->router().parkedCount() == 1; })) << "the resend uploaded nothing";
        reopen();

        // The new screen draws the row uploading, and its resend starts no second upload, however long it waits.
        EXPECT_TRUE(drawn(id).uploadingShown);
        ASSERT_TRUE(drawn(id).resend);
        drawn(id).resend->simulateTap();
        letTimePass(3 * static_cast<int>(ChatViewController::unsentFlushInterval));
        EXPECT_EQ(server->router().parkedCount(), 1u) << "a second upload of the row";
        EXPECT_TRUE(drawn(id).uploadingShown);

        // The earlier screen's upload fails at last: the screen shown now shows it, and its next tap works.
        server->state().setUploadAnswer({.kind = UploadAnswer::Kind::refused, .status = 503});
        server->router().releasePath(uploadPath);
        ASSERT_TRUE(advanceUntil([&] { return rowFailed(id) && !drawn(id).uploadingShown; }, 10));
        EXPECT_TRUE(drawn(id).failureShown);
        resendFromTheCell(kind, id);
        expectDeliveredOnce(kind, id);
        for (int opening = 0; opening < 2; ++opening) {
            reopen();
            expectDeliveredOnce(kind, id);
        }
    }
}

TEST_F(ChatScreenAttachmentsCases, AFileMessageFailedAfterItsUploadIsSentAgainWithoutUploadingItsFileAgain) {
    for (const auto& [kind, kindName] : everyKind) {
        SCOPED_TRACE(kindName);
        if (screen) reopen();
        else openOnline();
        filesBefore = server->state().sizes().files;
        // The upload succeeds; its file message is never answered, through three flushes on the open connection.
        server->state().messageFaults().ignoreFileMessages(true);
        const auto id = sendAttachment(kind, "unanswered-" + std::string(kindName) + ".pdf");
        ASSERT_TRUE(waitUntil([&] { return server->state().sizes().files == filesBefore + 1; })) << "not uploaded";
        ASSERT_TRUE(advanceUntil([&] { return rowFailed(id); }, 5 * ChatViewController::unsentFlushInterval));
        server->state().messageFaults().ignoreFileMessages(false);

        // Its resend sends the message for the stored file: the server ends with one file for it.
        resendFromTheCell(kind, id);
        expectDeliveredOnce(kind, id);
        for (int opening = 0; opening < 2; ++opening) {
            reopen();
            expectDeliveredOnce(kind, id);
        }
    }
}

TEST_F(ChatScreenAttachmentsCases, WhatWasUnderWayForACustomerWhoLoggedOutNeverReachesTheNextCustomer) {
    enum class Midway { uploadRunning, contentBeingStored };
    const std::pair<Midway, const char*> moments[] = {
        {Midway::uploadRunning, "upload answered after the log-out"},
        {Midway::contentBeingStored, "content stored after the log-out"}};
    // The host closes the chat and then logs out, or logs out with the chat still shown.
    const std::pair<bool, const char*> leavings[] = {{false, "chat closed first"}, {true, "chat still shown"}};
    auto workers = std::make_shared<HeldWorkers>();
    const auto installed = workers->install();
    for (const auto& [kind, kindName] : everyKind) {
        for (const auto& [moment, momentName] : moments) {
            for (const auto& [stillShown, leavingName] : leavings) {
                SCOPED_TRACE(std::string(kindName) + ", " + momentName + ", " + leavingName);
                // A customer of their own for each case, as a host signs one in.
                signInAnotherCustomer();
                if (screen) reopen();
                else openOnline();
                const auto before = storedIds();
                if (moment == Midway::uploadRunning) server->router().holdPath(std::string(uploadPath));
                const bool holdWork = moment == Midway::contentBeingStored;
                tapSend(kind, "leaving-" + std::to_string(customersSignedIn) + ".pdf", [&] {
                    if (holdWork) workers->hold();
                });
                if (moment == Midway::uploadRunning)
                    ASSERT_TRUE(advanceUntil([&] { return server->router().parkedCount() == 1; }, 5)) << "nothing uploads";
                else
                    ASSERT_TRUE(advanceUntil([&] { return workers->heldCount() > 0; }, 5)) << "the send started no work";
                const auto sent = keptNewAttachment(before);
                ASSERT_TRUE(sent) << "not kept at Send";
                const auto id = sent->tempChatId.value_or("");
                const auto leaving = screen->conversationUuID;

                // The host logs the customer out; then what was under way for them ends: the upload is answered
                // (the server keeps the file), or the content is read, and none of it reaches the next customer's
                // store, nor goes out from a chat still shown.
                const auto filesAtLogOut = server->state().sizes().files;
                if (stillShown) {
                    logOutWithTheChatShown();
                } else {
                    screen->close();
                    CustomUserDefaultChat::sheard().logOutChatUser();
                }
                if (moment == Midway::uploadRunning) {
                    server->router().releasePath(uploadPath);
                    ASSERT_TRUE(waitUntil([&] { return server->state().sizes().files == filesAtLogOut + 1; }));
                } else {
                    workers->release();
                }
                letTimePass(3 * static_cast<int>(ChatViewController::unsentFlushInterval));
                EXPECT_FALSE(UploadsInFlight::current()->isRunning(id));
                EXPECT_TRUE(storedRows(id).empty()) << "written into the next customer's store";
                EXPECT_TRUE(store().getAllUnSendNewChats().empty()) << "queued in the next customer's store";
                EXPECT_FALSE(server->state().messageWithTempChatId(leaving, id)) << "sent for the customer who left";

                // The next customer signs in and stays through several flushes, then opens the chat twice more.
                signInAnotherCustomer();
                for (int opening = 0; opening < 3; ++opening) {
                    SCOPED_TRACE("opening " + std::to_string(opening));
                    reopen();
                    letTimePass(3 * static_cast<int>(ChatViewController::unsentFlushInterval));
                    EXPECT_FALSE(row(id)) << "shown to the next customer";
                    EXPECT_TRUE(store().getAllConversation(leaving).empty());
                    EXPECT_TRUE(storedRows(id).empty());
                    EXPECT_FALSE(queued(id)) << "queued for the next customer";
                    EXPECT_TRUE(store().getAllUnSendNewChats().empty());
                    EXPECT_TRUE(store().getUploadsInFlight(leaving).empty());
                    EXPECT_TRUE(store().getUploadsInFlight(screen->conversationUuID).empty());
                    EXPECT_FALSE(server->state().messageWithTempChatId(leaving, id)) << "sent for the customer who left";
                    EXPECT_FALSE(server->state().messageWithTempChatId(screen->conversationUuID, id))
                        << "sent on the next customer's connection";
                }
            }
        }
    }
}

TEST_F(ChatScreenAttachmentsCases, LogOutRemovesEveryFolderTheWidgetWrote) {
    openOnline();
    const auto document = sendAttachment(Kind::document, "statement.pdf");
    const auto voice = sendAttachment(Kind::voice, "");
    ASSERT_TRUE(advanceUntil([&] { return settled(document) && settled(voice); }, 30));
    // The delivered document opened (fetched to show it); the agent's voice message played (fetched to play: the
    // customer's own plays from its recording). The agent's is the customer's recording sent back.
    const auto documents = *FileManager::defaultManager().documentsRoot();
    auto table = screen->chatTableView.lock();
    table->userSelectsRow(IndexPath(static_cast<int>(*screen->conversationArrayList.indexOfTempChatId(document)), 0));
    const auto recording = std::filesystem::directory_iterator(
                               *ownWidgetFolder(FileManager::defaultManager(), recordingsFolderName))
                               ->path();
    std::ifstream in(recording, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto kept = server->state().storeFiles(
        {{.bytes = std::move(bytes), .contentType = "application/mp4", .originalName = "answer.m4a"}});
    ASSERT_TRUE(kept);
    const auto answer = server->injectAgentMessage(
        {.conversationUid = screen->conversationUuID, .content = "answer.m4a", .type = "file", .voiceDuration = "0:01",
         .files = {FileDataModel{.type = "m4a", .documentName = kept->front().storedName,
                                 .documentOriginalName = "answer.m4a"}}});
    ASSERT_TRUE(answer.ok());
    ASSERT_TRUE(waitUntil([&] { return screen->conversationArrayList.indexOfId(answer->id).has_value(); }));
    const auto answerRow = static_cast<int>(*screen->conversationArrayList.indexOfId(answer->id));
    table->setVisibleRange(answerRow, 1);
    auto voiceCell = std::dynamic_pointer_cast<VoiceMessageCell>(table->cellForRow(IndexPath(answerRow, 0)));
    ASSERT_TRUE(voiceCell);
    voiceCell->buttonPlay.lock()->simulateTap();
    // The agent's picture drawn in its row (its bytes kept to draw it again).
    const auto picture = server->state().storeFiles({{.bytes = chatserver::hugePicturePng(40, 30),
                                                      .contentType = "image/png",
                                                      .originalName = "photo.png"}});
    ASSERT_TRUE(picture);
    const auto photo =
        server->injectAgentMessage({.conversationUid = screen->conversationUuID,
                                    .content = "photo.png",
                                    .type = "file",
                                    .files = {FileDataModel{.type = "png",
                                                            .documentName = picture->front().storedName,
                                                            .documentOriginalName = "photo.png"}}});
    ASSERT_TRUE(photo.ok());
    ASSERT_TRUE(waitUntil([&] { return screen->conversationArrayList.indexOfId(photo->id).has_value(); }));
    const auto photoRow = static_cast<int>(*screen->conversationArrayList.indexOfId(photo->id));
    table->setVisibleRange(photoRow, 1);
    ASSERT_TRUE(table->cellForRow(IndexPath(photoRow, 0)));
    const auto hasFiles = [](const std::filesystem::path& folder) {
        std::error_code error;
        return std::filesystem::is_directory(folder) && !std::filesystem::is_empty(folder, error);
    };
    struct Folder {
        const char* name;
        const char* written;
    };
    const Folder folders[] = {
        {"ChatFiles", "by opening a document"},
        {"Recordings", "by recording a voice message"},
        {"Previews", "by the preview of a picked document"},
        {"VoiceMessages", "by playing a voice message"},
        {"Caches", "by drawing the agent's picture"},
    };
    for (const auto& folder : folders)
        EXPECT_TRUE(waitUntil([&] { return hasFiles(documents / folder.name); })) << folder.name << " " << folder.written;

    screen->close();
    CustomUserDefaultChat::sheard().logOutChatUser();
    for (const auto& folder : folders)
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(documents / folder.name))) << folder.name;
}

// Files the widget keeps in its folders of the documents directory.
std::vector<std::string> widgetFilesKept() {
    std::vector<std::string> kept;
    const auto root = FileManager::defaultManager().documentsRoot();
    for (const auto name : widgetFolderNames) {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(*root / std::string(name), error), end;
             !error && it != end; it.increment(error))
            if (it->is_regular_file()) kept.push_back(std::filesystem::relative(it->path(), *root).string());
    }
    return kept;
}

// What the customer left open at log-out, on the chat screen that stays shown, and a tap on its rows
// afterwards: the preview's Send, a picker's pick, a choice on the sheet, the recording panel's stop and
// Send, a tap on the agent's document, picture or voice row. None of it writes a setting, a file or a row,
// fetches or plays anything, or sends anything; whatever the screen presented is gone. The next customer then
// writes through three openings and their store, settings, documents folder and server hold nothing of the
// customer who left (the next customer's topic choice and texts carry no caption of theirs).
class ChatScreenLeftOpenAtLogOut : public ChatScreenAttachmentsCases {
  protected:
    // One topic on offer, without a welcome text: the next customer chooses it, and its texts carry no
    // caption of the customer who left either.
    static constexpr const char* topic = "Something else";
    chatserver::ChatSeed serverSeed() const override {
        auto seed = ChatScreenAttachmentsCases::serverSeed();
        for (const auto& offered : chatserver::ChatSeed::standard().topics)
            if (offered.name == topic) seed.topics.push_back(offered);
        return seed;
    }

    // Chooses the topic from the menu's chip (the menu opened with its button when not offered already) and
    // waits until the server has the topic's name.
    void chooseTopic() {
        const auto onServer = [&] {
            const auto history = serverHistory();
            return std::any_of(history.begin(), history.end(),
                               [](const auto& m) { return m.content == topic; });
        };
        ASSERT_TRUE(waitUntil([&] {
            auto button = screen->btnTopicMenu.lock();
            return topicChip(*screen, topic) || (button && !button->isHidden());
        })) << "no topics menu";
        if (!topicChip(*screen, topic)) screen->btnTopicMenu.lock()->sendActions(Control::touchUpInside);
        ASSERT_TRUE(tapTopicChip(*screen, topic));
        ASSERT_TRUE(advanceUntil(onServer, 30)) << "the topic did not go";
    }

    enum class LeftOpen {
        previewSend,
        documentPicker,
        sheet,
        recordingPanel,
        documentRow,
        pictureRow,
        voiceRow
    };

    // The agent's message with one file of `type` the server keeps; its row once shown.
    std::optional<std::size_t> agentFile(const std::string& name, const std::string& type,
                                         std::vector<std::uint8_t> bytes) {
        const auto kept = server->state().storeFiles(
            {{.bytes = std::move(bytes), .contentType = "application/octet-stream", .originalName = name}});
        if (!kept) return std::nullopt;
        const auto sent = server->injectAgentMessage(
            {.conversationUid = screen->conversationUuID,
             .content = name,
             .type = "file",
             .voiceDuration = type == "m4a" ? std::optional<std::string>("0:01") : std::nullopt,
             .files = {FileDataModel{
                 .type = type, .documentName = kept->front().storedName, .documentOriginalName = name}}});
        if (!sent.ok()) return std::nullopt;
        if (!waitUntil([&] { return screen->conversationArrayList.indexOfId(sent->id).has_value(); }))
            return std::nullopt;
        return screen->conversationArrayList.indexOfId(sent->id);
    }

    // Sets up what is left open (or the row that is tapped) before the log-out, and returns what the customer
    // does with it afterwards.
    std::function<void()> leaveOpen(LeftOpen what) {
        switch (what) {
        case LeftOpen::previewSend: {
            const std::string name = "private-" + std::to_string(customersSignedIn) + ".pdf";
            std::ofstream(folder.file(name), std::ios::binary) << document(name);
            pickers->answerDocumentPicker(std::vector<URL>{URL::fileURL(folder.file(name))});
            chooseFromSheet("Documents");
            EXPECT_TRUE(advanceUntil([&] { return previewShown() != nullptr; }, 10)) << "no preview";
            auto preview = previewShown();
            if (!preview) return [] {};
            if (auto caption = preview->tvMessage.lock()) caption->userTypes("A-PRIVATE-CAPTION acct 1234");
            return [send = findButton(preview->view(), "Send")] {
                if (send) send->simulateTap();
            };
        }
        case LeftOpen::documentPicker: {
            // A picker the customer has not answered yet.
            auto unanswered = std::make_shared<FakePickerBackend>();
            const auto previous = PickerBackend::install(unanswered);
            chooseFromSheet("Documents");
            std::shared_ptr<DocumentPickerViewController> picker;
            EXPECT_TRUE(advanceUntil(
                [&] {
                    picker = std::dynamic_pointer_cast<DocumentPickerViewController>(
                        screen->presentedViewController());
                    return picker != nullptr && unanswered->appearances() == 1;
                },
                10))
                << "no picker";
            PickerBackend::install(previous);
            const std::string name = "picked-" + std::to_string(customersSignedIn) + ".pdf";
            std::ofstream(folder.file(name), std::ios::binary) << document(name);
            return [picker, url = URL::fileURL(folder.file(name))] {
                if (picker) picker->deliver({url});
            };
        }
        case LeftOpen::sheet: {
            auto attach = findButton(screen->view(), "\xF0\x9F\x93\x8E");
            if (attach) attach->simulateTap();
            std::shared_ptr<AlertController> sheet;
            EXPECT_TRUE(advanceUntil(
                [&] {
                    sheet = std::dynamic_pointer_cast<AlertController>(screen->presentedViewController());
                    return sheet != nullptr;
                },
                5))
                << "no sheet";
            pickers->answerDocumentPicker(std::vector<URL>{URL::fileURL(folder.file("never.pdf"))});
            return [sheet] {
                if (sheet) sheet->tap("Documents");
            };
        }
        case LeftOpen::recordingPanel: {
            auto microphone = findButton(screen->viewRecordButton.lock(), "\xF0\x9F\x8E\xA4");
            if (microphone) microphone->simulateTap();
            EXPECT_TRUE(advanceUntil([&] { return screen->audioRecorder != nullptr; }, 5))
                << "nothing records";
            return [stop = screen->btnStopResumee.lock(), send = screen->buttonSendAudio.lock()] {
                if (stop) stop->simulateTap();
                if (send) send->simulateTap();
            };
        }
        case LeftOpen::documentRow:
        case LeftOpen::pictureRow: {
            const bool picture = what == LeftOpen::pictureRow;
            const auto index = picture
                                   ? agentFile("photo.png", "png", pngBytes())
                                   : agentFile("statement.pdf", "pdf", bytesOf(document("statement.pdf")));
            EXPECT_TRUE(index) << "the agent's file did not show";
            return [table = screen->chatTableView.lock(), row = static_cast<int>(index.value_or(0))] {
                table->userSelectsRow(IndexPath(row, 0));
            };
        }
        case LeftOpen::voiceRow: {
            const auto index = agentFile("answer.m4a", "m4a", bytesOf(std::string(4000, 'a')));
            EXPECT_TRUE(index) << "the agent's voice message did not show";
            auto table = screen->chatTableView.lock();
            const int row = static_cast<int>(index.value_or(0));
            table->setVisibleRange(row, 1);
            return [table, row] {
                auto cell = std::dynamic_pointer_cast<VoiceMessageCell>(table->cellForRow(IndexPath(row, 0)));
                EXPECT_TRUE(cell) << "no voice cell";
                if (cell) cell->buttonPlay.lock()->simulateTap();
            };
        }
        }
        return [] {};
    }

    std::shared_ptr<SelectedFilePreview> previewShown() const {
        auto preview = std::dynamic_pointer_cast<SelectedFilePreview>(screen->presentedViewController());
        return preview && preview->isViewLoaded() ? preview : nullptr;
    }
    static std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }
    static std::vector<std::uint8_t> pngBytes() { return gradientImage(8, 8)->pngData().value_or(Bytes{}); }

    // What the widget sent into the conversation: the messages of the customer's side the server keeps, and
    // every message and file it received naming the conversation (the agent's answers are no part of it).
    std::size_t sentInto(const std::string& conversationUid) const {
        const auto kept = server->state().messagesAfter(conversationUid, 0);
        const auto received = server->state().sendsReceived().entries();
        return static_cast<std::size_t>(
            std::ranges::count_if(kept, [](const auto& m) { return m.isFromWidget.value_or(false); }) +
            std::ranges::count_if(received, [&](const auto& sent) { return sent.conversationUid.is(conversationUid); }));
    }

    // Nothing of the customer who left anywhere the next customer's widget keeps or sends things.
    void expectNothingOfTheCustomerWhoLeft(const std::string& leaving, std::size_t sentAtLogOut,
                                           std::size_t filesAtLogOut) {
        EXPECT_FALSE(UserDefaults::standard().object(CustomUserDefaultChat::pendingCaptionKey))
            << "a caption kept";
        EXPECT_EQ(widgetFilesKept(), std::vector<std::string>{}) << "written into the documents folder";
        EXPECT_TRUE(store().getAllConversation(leaving).empty()) << "written into the next customer's store";
        EXPECT_TRUE(store().getAllUnSendNewChats().empty()) << "queued in the next customer's store";
        EXPECT_EQ(sentInto(leaving), sentAtLogOut) << "sent for the customer who left";
        EXPECT_EQ(server->state().sizes().files, filesAtLogOut) << "uploaded for the customer who left";
        EXPECT_FALSE(VoicePlayback::shared()->player) << "a voice message plays";
    }
};

TEST_F(ChatScreenLeftOpenAtLogOut, NothingLeftOpenOrTappedAfterTheLogOutWritesPlaysOrSendsAnything) {
    const std::pair<LeftOpen, const char*> cases[] = {
        {LeftOpen::previewSend, "the preview's Send"},
        {LeftOpen::documentPicker, "a pick in the document picker"},
        {LeftOpen::sheet, "a choice on the attachment sheet"},
        {LeftOpen::recordingPanel, "the recording panel's stop and Send"},
        {LeftOpen::documentRow, "a tap on the agent's document row"},
        {LeftOpen::pictureRow, "a tap on the agent's picture row"},
        {LeftOpen::voiceRow, "a tap on the agent's voice row"},
    };
    for (const auto& [what, name] : cases) {
        SCOPED_TRACE(name);
        // The next customer of one case is the one who leaves in the next.
        if (screen) {
            ASSERT_NO_FATAL_FAILURE(reopen());
        } else {
            signInAnotherCustomer();
            openOnline();
        }
        const auto leaving = screen->conversationUuID;
        const auto actAfterTheLogOut = leaveOpen(what);
        ASSERT_FALSE(HasFailure());
        env.runUntilIdle();
        const auto sentAtLogOut = sentInto(leaving);
        const auto filesAtLogOut = server->state().sizes().files;

        logOutWithTheChatShown();
        actAfterTheLogOut();
        letTimePass(3 * static_cast<int>(ChatViewController::unsentFlushInterval));
        EXPECT_FALSE(screen->presentedViewController()) << "still shown over the chat";
        EXPECT_TRUE(screen->recordingView.lock()->isHidden()) << "the recording panel stays";
        expectNothingOfTheCustomerWhoLeft(leaving, sentAtLogOut, filesAtLogOut);

        // The next customer writes, through three openings.
        signInAnotherCustomer();
        for (int opening = 0; opening < 3; ++opening) {
            SCOPED_TRACE("opening " + std::to_string(opening));
            ASSERT_NO_FATAL_FAILURE(reopen());
            if (opening == 0) ASSERT_NO_FATAL_FAILURE(chooseTopic());
            const auto text =
                "hello, I am customer " + std::to_string(customersSignedIn) + ", " + std::to_string(opening);
            ScreenDriver(*screen).send(text);
            // On the server, and its answer taken: nothing of the next customer's is left queued either.
            ASSERT_TRUE(advanceUntil(
                [&] {
                    const auto history = serverHistory();
                    return store().getAllUnSendNewChats().empty() &&
                           std::any_of(history.begin(), history.end(),
                                       [&](const auto& m) { return m.content == text; });
                },
                10))
                << "the next customer's text did not go";
            for (const auto& message : serverHistory())
                EXPECT_EQ(message.caption.value_or(""), "")
                    << "sent with a caption: " << message.content.value_or("");
            for (const auto& stored : store().getAllConversation(screen->conversationUuID))
                EXPECT_EQ(stored.caption.value_or(""), "")
                    << "stored with a caption: " << stored.content.value_or("");
            for (const auto& shown : screen->conversationArrayList)
                EXPECT_NE(shown.conversationUid, leaving)
                    << "shown to the next customer: " << shown.content.value_or("");
            expectNothingOfTheCustomerWhoLeft(leaving, sentAtLogOut, filesAtLogOut);
        }
    }
}

// A voice message playing when the customer logs out stops, whether the host logs out through the entry or
// through the settings' own log-out, and a tap on its cell afterwards plays nothing.
TEST_F(ChatScreenAttachmentsCases, AVoiceMessagePlayingStopsWithTheCustomersSessionHoweverTheyLogOut) {
    const std::pair<std::function<void()>, const char*> logOuts[] = {
        {[] { Kestrune::shared().logOutUser(); }, "the entry's log-out"},
        {[] { CustomUserDefaultChat::sheard().logOutChatUser(); }, "the settings' log-out"},
    };
    for (const auto& [logOut, name] : logOuts) {
        SCOPED_TRACE(name);
        signInAnotherCustomer();
        if (screen)
            reopen();
        else
            openOnline();
        const auto voice = sendAttachment(Kind::voice, "");
        ASSERT_TRUE(advanceUntil([&] { return settled(voice); }, 30));
        auto cell = std::dynamic_pointer_cast<VoiceMessageCell>(drawn(voice).cell);
        ASSERT_TRUE(cell);
        cell->buttonPlay.lock()->simulateTap();
        ASSERT_TRUE(cell->player());
        const auto player = cell->player();
        EXPECT_GT(player->rate(), 0.0f) << "it does not play";

        logOut();
        EXPECT_EQ(player->rate(), 0.0f) << "it plays on after the log-out";
        cell->buttonPlay.lock()->simulateTap();
        env.runUntilIdle();
        EXPECT_TRUE(!cell->player() || (cell->player() == player && player->rate() == 0.0f))
            << "played after the log-out";
        EXPECT_FALSE(VoicePlayback::shared()->player);
        EXPECT_EQ(widgetFilesKept(), std::vector<std::string>{});
    }
}

} // namespace
} // namespace zorvane::testing
