#pragma once

#include "ChatScreenFixture.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/FileManager.h"

#include "platform/media/AudioRecorder.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "support/LiveCaptureSource.h"
#include "support/ViewSearch.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorvane::testing {

// The chat screen with a headless audio session and a generated tone for a microphone, on a clock that
// starts at 2024-03-15 14:25:07 UTC in UTC, with worker queues drained by hand.
class VoiceRecordingTest : public ChatScreenTest {
  protected:
    VoiceRecordingTest()
        : ChatScreenTest(TestEnvironment::Options{.start = Date::fromTimeIntervalSince1970(1710512707),
                                                  .zone = "UTC",
                                                  .manualWorkers = true}) {}

    ChatServices testServices() override {
        auto overrides = ChatScreenTest::testServices().overrides();
        overrides.audioSession = session;
        overrides.captureSource = [this] { return makeSource(); };
        return ChatServices(overrides);
    }

    // The customer taps a control of the recording panel (or the microphone of the input bar) by its title.
    void tap(const std::string& title) {
        auto button = findButton(title);
        ASSERT_TRUE(button) << title;
        button->simulateTap();
    }
    // The microphone: the permission's answer arrives on the loop.
    void tapMicrophone() {
        tap("\xF0\x9F\x8E\xA4");
        env.runUntilIdle();
    }

    std::string clock() const {
        auto label = screen->timeLabel.lock();
        return label ? label->text().value_or("") : "<no label>";
    }
    bool isHidden(const std::weak_ptr<View>& view) const {
        auto shown = view.lock();
        EXPECT_TRUE(shown);
        return shown && shown->isHidden();
    }
    // The customer's own recordings folder.
    std::filesystem::path recordings() const {
        return *ownWidgetFolder(FileManager::defaultManager(), recordingsFolderName);
    }
    std::vector<std::string> recordingNames() const {
        std::vector<std::string> names;
        if (!std::filesystem::is_directory(recordings())) return names;
        for (const auto& entry : std::filesystem::directory_iterator(recordings()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Moves the read of a sent recording through the worker and back to the screen.
    void settleWork() {
        env.workers().runAll();
        env.runUntilIdle();
    }

    std::shared_ptr<FakeAudioSession> session = std::make_shared<FakeAudioSession>();
    // What each new recording captures; a live microphone by default.
    std::function<std::shared_ptr<CaptureSource>()> makeSource = [] {
        return std::make_shared<LiveCaptureSource>(0.2);
    };

  private:
    std::shared_ptr<Button> findButton(const std::string& title) const {
        for (const auto& root : {screen->recordingView.lock(), screen->viewRecordButton.lock()})
            if (auto button = testing::findButton(root, title)) return button;
        return nullptr;
    }
};

} // namespace zorvane::testing
