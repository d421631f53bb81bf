#pragma once

// The chat screen's attachment controls as a person uses them, over the scenario fixture's local chat server:
// the attachment sheet's "Documents" and "Photos" with the pickers answering, the preview's Send button, the
// recording panel (microphone, then Send) with a generated tone for a microphone, and the drawn cells of the
// customer's attachments with their failure view and resend button.

#include "scenarios/ChatScreenScenarioFixture.h"

#include "cells/AudioPlayerTVCell.h"
#include "cells/ConversationCellFIleForLoginUser.h"
#include "cells/ConversationCellImageLoginUser.h"
#include "platform/media/AudioSession.h"
#include "platform/media/CaptureSource.h"
#include "platform/media/ItemProvider.h"
#include "platform/media/AudioRecorder.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "composer/SelectedFilePreview.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/FakePickerBackend.h"
#include "platform/ui/TextView.h"
#include "platform/ui/PickerBackend.h"
#include "platform/media/GeneratedImages.h"
#include "support/ScratchDirectory.h"
#include "support/ViewSearch.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace zorvane::testing {

class ChatScreenAttachmentsTest : public ChatScreenScenarioTest {
  protected:
    enum class Kind { document, photo, voice };

    void SetUp() override {
        ChatScreenScenarioTest::SetUp();
        previousPickers = PickerBackend::install(pickers);
        session->setRecordPermission(AudioSession::RecordPermission::granted);
        previousSession = AudioSession::install(session);
        previousCapture = CaptureSource::installFactory([] { return std::make_shared<ToneCaptureSource>(1.0); });
    }
    void TearDown() override {
        ChatScreenScenarioTest::TearDown();
        PickerBackend::install(previousPickers);
        AudioSession::install(previousSession);
        CaptureSource::installFactory(previousCapture);
    }

    // The screen closes as the customer leaves it, and a new one opens on the same store and comes online.
    void reopen() {
        screen->close();
        ASSERT_TRUE(waitUntil([&] { return server->hubConnectionCount() == 0; }));
        window->setRootViewController(nullptr);
        screen.reset();
        const auto joinsBefore = joins();
        openOnline();
        ASSERT_TRUE(waitUntil([&] { return joins() > joinsBefore; }));
        env.runUntilIdle();
    }

    // Sends one attachment of `kind` through the screen's own controls; its provisional id once its row shows.
    std::string sendAttachment(Kind kind, const std::string& name) {
        std::set<std::string> before;
        for (const auto& shown : screen->conversationArrayList) before.insert(shown.tempChatId.value_or(""));
        // The customer's new attachment row; the agent's answers may arrive around it.
        const auto added = [&]() -> std::string {
            for (const auto& shown : screen->conversationArrayList)
                if (shown.type == "file" && shown.isFromWidget == true && !before.contains(shown.tempChatId.value_or("")))
                    return shown.tempChatId.value_or("");
            return {};
        };
        tapSend(kind, name);
        EXPECT_TRUE(advanceUntil([&] { return !added().empty(); }, 10)) << "no row";
        return added();
    }

    // Picks or records one attachment of `kind` and taps its Send (the preview's, or the recording panel's);
    // `beforeTap` runs just before the tap.
    void tapSend(Kind kind, const std::string& name, const std::function<void()>& beforeTap = {}) {
        std::shared_ptr<Button> send;
        if (kind == Kind::voice) {
            send = recordToTheEnd();
        } else {
            if (kind == Kind::document) {
                std::ofstream(folder.file(name), std::ios::binary) << document(name);
                pickers->answerDocumentPicker(std::vector<URL>{URL::fileURL(folder.file(name))});
            } else {
                photo = std::make_shared<FakeItemProvider>(gradientImage(64, 48));
                pickers->answerPhotoPicker({{photo, std::nullopt}});
            }
            chooseFromSheet(kind == Kind::document ? "Documents" : "Photos");
            if (kind == Kind::photo) EXPECT_TRUE(advanceUntil([&] { return photo->complete(); }, 10));
            EXPECT_TRUE(advanceUntil([&] { return previewSendButton() != nullptr; }, 10)) << "no preview";
            send = previewSendButton();
        }
        ASSERT_TRUE(send);
        if (beforeTap) beforeTap();
        send->simulateTap();
    }

    // Picks documents `names` (written as `document(name)`) through the sheet's "Documents", types each one's
    // caption of `captions` into the preview with that document on show, and taps the preview's Send; the
    // provisional ids of the documents by name, once their rows show.
    std::map<std::string, std::string> sendDocuments(const std::vector<std::string>& names,
                                                     const std::map<std::string, std::string>& captions = {}) {
        std::vector<URL> urls;
        for (const auto& name : names) {
            std::ofstream(folder.file(name), std::ios::binary) << document(name);
            urls.push_back(URL::fileURL(folder.file(name)));
        }
        pickers->answerDocumentPicker(urls);
        chooseFromSheet("Documents");
        EXPECT_TRUE(advanceUntil([&] { return previewSendButton() != nullptr; }, 10)) << "no preview";
        auto preview = std::dynamic_pointer_cast<SelectedFilePreview>(screen->presentedViewController());
        EXPECT_TRUE(preview);
        auto send = previewSendButton();
        if (!preview || !send) return {};
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto caption = captions.find(names[i]);
            if (caption == captions.end()) continue;
            // The document is scrolled into view, and its caption typed below it.
            if (auto pages = preview->multiImageCV.lock())
                pages->userScrolls(Point{static_cast<double>(i) * pages->frame().size.width, 0});
            auto text = preview->tvMessage.lock();
            EXPECT_TRUE(text);
            if (text) text->userTypes(caption->second);
        }
        send->simulateTap();
        std::map<std::string, std::string> ids;
        EXPECT_TRUE(advanceUntil(
            [&] {
                for (const auto& shown : screen->conversationArrayList)
                    if (shown.isFromWidget == true && shown.type == "file" && shown.id == 0)
                        ids.emplace(shown.content.value_or(""), shown.tempChatId.value_or(""));
                return std::all_of(names.begin(), names.end(), [&](const auto& name) { return ids.contains(name); });
            },
            10))
            << "the rows did not show";
        return ids;
    }

    static std::string document(const std::string& name) {
        return "%PDF-1.4\n% " + name + "\n" + std::string(2000, 'x');
    }

    // The drawn cell of the row sent under `tempChatId`: which kind it is, whether its failure view shows and
    // its resend button. The kind is none when the row is not drawn as one of the customer's attachments.
    struct DrawnAttachment {
        std::optional<Kind> kind;
        bool failureShown = false;
        // Its spinner turns: an upload of it runs.
        bool uploadingShown = false;
        std::shared_ptr<Button> resend;
        std::shared_ptr<TableViewCell> cell;
    };
    DrawnAttachment drawn(const std::string& tempChatId) const {
        DrawnAttachment shown;
        const auto index = screen->conversationArrayList.indexOfTempChatId(tempChatId);
        auto table = screen->chatTableView.lock();
        if (!index || !table) return shown;
        // Scrolled into view, as a person looks for it among the newer messages.
        table->setVisibleRange(static_cast<int>(*index), 1);
        auto cell = table->cellForRow(IndexPath(static_cast<int>(*index), 0));
        const auto visible = [](const auto& view) {
            auto locked = view.lock();
            return locked && !locked->isHidden();
        };
        if (auto file = std::dynamic_pointer_cast<ConversationCellFIleForLoginUser>(cell)) {
            shown = {Kind::document, visible(file->viewFailure), visible(file->activityIndicator),
                     file->buttonResend.lock(), cell};
        } else if (auto image = std::dynamic_pointer_cast<ConversationCellImageLoginUser>(cell)) {
            shown = {Kind::photo, visible(image->viewFailure), visible(image->activityIndicator),
                     image->buttonReupload.lock(), cell};
        } else if (auto voice = std::dynamic_pointer_cast<AudioPlayerTVCell>(cell)) {
            shown = {Kind::voice, visible(voice->viewFailure), visible(voice->activityIndicator),
                     voice->buttonResend.lock(), cell};
        }
        return shown;
    }

    std::shared_ptr<FakePickerBackend> pickers = std::make_shared<FakePickerBackend>();
    std::shared_ptr<FakeAudioSession> session = std::make_shared<FakeAudioSession>();
    ScratchDirectory folder;

    // The paper-clip of the input bar, then the sheet's action `title`.
    void chooseFromSheet(const std::string& title) {
        // A preview still leaving from the last Send is waited for, as a person does.
        ASSERT_TRUE(advanceUntil([&] { return !screen->presentedViewController(); }, 5)) << "a screen stays on top";
        auto attach = findButton(screen->view(), "\xF0\x9F\x93\x8E");
        ASSERT_TRUE(attach);
        attach->simulateTap();
        std::shared_ptr<AlertController> sheet;
        ASSERT_TRUE(advanceUntil(
            [&] {
                sheet = std::dynamic_pointer_cast<AlertController>(screen->presentedViewController());
                return sheet != nullptr;
            },
            5));
        ASSERT_TRUE(sheet->tap(title));
    }

  private:
    // The microphone opens the panel and records the tone to its end; the panel's Send, which sends it.
    std::shared_ptr<Button> recordToTheEnd() {
        auto microphone = findButton(screen->viewRecordButton.lock(), "\xF0\x9F\x8E\xA4");
        EXPECT_TRUE(microphone);
        if (!microphone) return nullptr;
        microphone->simulateTap();
        EXPECT_TRUE(advanceUntil([&] { return screen->audioRecorder != nullptr; }, 5)) << "nothing records";
        auto recorder = screen->audioRecorder;
        if (!recorder) return nullptr;
        EXPECT_TRUE(waitUntil([&] { return !recorder->isRecording(); })) << "the tone did not end";
        env.advance(1);
        return findButton(screen->recordingView.lock(), "Send");
    }
    std::shared_ptr<Button> previewSendButton() const {
        auto preview = screen->presentedViewController();
        return preview && preview->isViewLoaded() ? findButton(preview->view(), "Send") : nullptr;
    }
    std::shared_ptr<FakeItemProvider> photo;
    std::shared_ptr<PickerBackend> previousPickers;
    std::shared_ptr<AudioSession> previousSession;
    CaptureSource::Factory previousCapture;
};

} // namespace zorvane::testing
