// The recording panel of the composer: permission, start, the clock, stop, record again and delete.
#include "chat/ChatViewController.h"

#include "entry/CustomerSession.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TimeZone.h"
#include "platform/media/AudioRecorder.h"
#include "platform/media/AudioSession.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/MainLoop.h"
#include "platform/runloop/Timer.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "store/DatabaseChat.h"

#include <cstdio>
#include <filesystem>
#include <utility>

namespace zorvane {
namespace {

constexpr double clockInterval = 1.0;
// Names tried after the plain one within the same second: "_2" up to this.
constexpr int maximumNameSuffix = 1000;

void setHidden(const std::weak_ptr<View>& view, bool isHidden) {
    if (auto shown = view.lock()) shown->setHidden(isHidden);
}

void setClockText(const std::weak_ptr<Label>& label, const std::string& text) {
    if (auto shown = label.lock()) shown->setText(text);
}

std::string clockText(std::int64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

} // namespace

void ChatViewController::registerRecorderOutlets() {
    registerOutlet("timeLabel", timeLabel);
    registerOutlet("btnPlayPause", btnPlayPause);
    registerOutlet("viewRecord", viewRecord);
    registerOutlet("viewSendAudio", viewSendAudio);
    registerOutlet("btnStopResumee", btnStopResumee);
    registerOutlet("buttonDelete", buttonDelete);
    registerOutlet("viewStop", viewStop);
    registerOutlet("imagePlay", imagePlay);
    registerOutlet("imageStop", imageStop);
    registerOutlet("imageDelete", imageDelete);
    registerOutlet("buttonSendAudio", buttonSendAudio);
    registerAction("actionShowAudioView:", [this](UIObject& sender) { actionShowAudioView(sender); });
    registerAction("actionPlayPause:", [this](UIObject& sender) { actionPlayPause(sender); });
    registerAction("actionStopResumeTapped:", [this](UIObject& sender) { actionStopResumeTapped(sender); });
    registerAction("actionDeleteTapped:", [this](UIObject& sender) { actionDeleteTapped(sender); });
    registerAction("actionSendAudio:", [this](UIObject& sender) { actionSendAudio(sender); });
}

void ChatViewController::removeLeftoverRecordings() {
    const auto own = ownWidgetFolder(services_.fileManager(), recordingsFolderName);
    if (!own) return;
    const auto folder = *own;
    if (!services_.fileManager().fileExists(folder) || !takeRecordingsSweep(folder)) return;
    DispatchQueue::global(DispatchQueue::Qos::utility)
        .async([folder, store = dbChatObj, session = CustomerSession::current()] {
            removeUnclaimedRecordings(folder, [&](const std::string& name) {
                // After a log-out the folder goes whole; a store that cannot tell keeps every recording.
                if (session->hasEnded() || !store) return true;
                const auto named = store->tryNamesFile(name);
                return !named || *named;
            });
        });
}

void ChatViewController::actionShowAudioView(UIObject&) { toggleRecordingWithPermission(); }

void ChatViewController::actionPlayPause(UIObject&) { toggleRecordingWithPermission(); }

void ChatViewController::toggleRecordingWithPermission() {
    // A recording under way may always be stopped.
    if (closed_ || (!isRecordingAudio() && refusesComposing())) return;
    // The answer may come from any thread; it is acted on on the screen's loop, if the screen is still there.
    services_.audioSession().requestRecordPermission(
        [weak = weakSelf(), loop = services_.overrides().mainLoop](bool granted) {
            (loop ? *loop : MainLoop::shared()).post([weak, granted] {
                auto screen = weak.lock();
                if (!screen || screen->closed_) return;
                if (!granted) return screen->showPermissionAlert();
                if (screen->isRecordingAudio()) return screen->stopRecording();
                setHidden(screen->recordingView, false);
                screen->startRecording();
            });
        });
}

void ChatViewController::recordButtonTapped() {
    if (closed_) return;
    if (isRecordingAudio()) return stopRecording();
    if (!refusesComposing()) startRecording();
}

bool ChatViewController::isRecordingAudio() const { return audioRecorder && audioRecorder->isRecording(); }

void ChatViewController::actionStopResumeTapped(UIObject&) { stopRecording(); }

std::string ChatViewController::generateRecordingString() const {
    // Digits and calendar fixed for a file name; the hour is the device's local one.
    return "recording_" + DateFormatter::machine("yyyyMMdd_HHmmss", TimeZone::current())
                              .string(services_.mainLoop().clock().now());
}

void ChatViewController::startRecording() {
    if (closed_) return;
    endRecording();
    auto& session = services_.audioSession();
    if (auto set = session.setCategory(AudioSession::Category::playAndRecord); !set)
        return showRecordingFailure(set.error().message);
    if (auto active = session.setActive(true); !active) return showRecordingFailure(active.error().message);
    recordingHoldsSession_ = true;

    const auto own = ownWidgetFolder(services_.fileManager(), recordingsFolderName);
    if (!own) return showRecordingFailure("There is no folder to keep the recording in");
    const auto folder = *own;
    if (!services_.fileManager().fileExists(folder))
        if (auto made = services_.fileManager().createDirectory(folder, true); !made)
            return showRecordingFailure(made.error().message);
    // Two recordings within one second must not share a name, whoever's: a visitor's joins the folder of the
    // customer who takes their store, where one of the same name would be another recording.
    const auto base = generateRecordingString();
    const auto isFree = [&](const std::string& name) { return nameFreeForEveryOwner(folder, name); };
    auto name = base + ".m4a";
    for (int suffix = 2; !isFree(name) && suffix <= maximumNameSuffix; ++suffix)
        name = base + "_" + std::to_string(suffix) + ".m4a";
    if (!isFree(name)) return showRecordingFailure("No free name for the recording");
    const auto file = folder / name;

    // Before the file exists: a sweep of this run's leftovers never takes it.
    noteRecordingThisRun(file);
    auto made = AudioRecorder::make(URL::fileURL(file.string()), AudioRecorder::Settings{},
                                    services_.makeCaptureSource());
    if (!made) return showRecordingFailure(made.error().message);
    auto recorder = std::move(made).value();
    if (!recorder->record())
        return showRecordingFailure(recorder->lastError() ? recorder->lastError()->message : std::string());
    audioRecorder = std::move(recorder);
    // Recording again replaces a stopped recording; its file stays where it is.
    stoppedRecording_.reset();

    setHidden(viewRecord, true);
    setHidden(viewSendAudio, false);
    setHidden(recordingView, false);
    seconds = 0;
    setClockText(timeLabel, "00:00");
    timerAudio = Timer::scheduled(services_.mainLoop(), clockInterval, true, {}, [weak = weakSelf()](Timer&) {
        auto screen = weak.lock();
        if (screen && !screen->closed_) screen->updateLabel();
    });
}

void ChatViewController::updateLabel() {
    // A microphone that fails while recording ends the recording; what was captured stays and can be sent.
    // A file that could not be written is said by stopRecording instead.
    if (audioRecorder && !audioRecorder->isRecording() && audioRecorder->lastError()) {
        const auto reason = audioRecorder->lastError()->message;
        const bool lost = audioRecorder->lostRecording();
        stopRecording();
        if (!lost) showToast("The recording stopped: " + reason);
        return;
    }
    ++seconds;
    setClockText(timeLabel, clockText(seconds));
}

void ChatViewController::stopRecording() {
    if (!audioRecorder) return endRecording();
    // The recorder finishes the file as it stops; a file that could not be written whole is gone, and the
    // customer hears so rather than sending what is left of it.
    audioRecorder->stop();
    if (audioRecorder->lostRecording()) {
        const auto reason = audioRecorder->lastError() ? audioRecorder->lastError()->message : std::string();
        stoppedRecording_.reset();
        endRecording();
        setClockText(timeLabel, "00:00");
        return showToast(reason.empty() ? std::string("The recording could not be kept")
                                        : "The recording could not be kept: " + reason);
    }
    // The stopped recording stays ready for Send.
    stoppedRecording_ = std::filesystem::path(audioRecorder->url().path());
    endRecording();
}

void ChatViewController::endRecording() {
    if (audioRecorder) audioRecorder->stop();
    audioRecorder.reset();
    if (auto button = btnPlayPause.lock()) button->setTitle("Record", Control::State::normal);
    if (timerAudio) timerAudio->invalidate();
    if (recordingHoldsSession_) {
        recordingHoldsSession_ = false;
        (void)services_.audioSession().setActive(false);
    }
}

void ChatViewController::closeRecordingPanel() {
    setHidden(recordingView, true);
    if (auto label = timeLabel.lock()) voiceDuration = label->text().value_or("");
    setClockText(timeLabel, "00:00");
    endRecording();
}

void ChatViewController::actionDeleteTapped(UIObject&) {
    closeRecordingPanel();
    stoppedRecording_.reset();
}

void ChatViewController::showRecordingFailure(const std::string& reason) {
    endRecording();
    showToast(reason.empty() ? std::string("The recording could not be started")
                             : "The recording could not be started: " + reason);
}

void ChatViewController::showPermissionAlert() {
    auto alert = std::make_shared<AlertController>("Microphone Permission Denied",
                                                   "Please enable microphone access in Settings.",
                                                   AlertController::Style::alert);
    alert->addAction(AlertAction("Allow", AlertAction::Style::standard));
    present(alert, true);
}

} // namespace zorvane
