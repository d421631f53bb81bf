/*
 * Plays a voice message inside its table cell and coordinates playback across cells through one
 * shared `VoicePlayback` record. `fillVoice` writes the labels and calls `setTableData`, which
 * finds where the audio lives locally (the customer's own recording, or a file named by hash in
 * the voice folder) and takes over the shared player when it is already playing this message. A
 * tap plays the local file, first restoring an own recording from the row's base64 content or
 * downloading the file when needed. `configure` makes the new player the shared one and releases
 * the cell that held the previous one. A play-request counter and the message key let late
 * download results and reused cells ignore work that is no longer theirs.
 */
#include "cells/VoiceMessageCell.h"

#include "entry/WidgetFiles.h"
#include "client/DownloadReplies.h"

#include "cells/CellImages.h"
#include "cells/MessageCellParts.h"
#include "cells/MessageCellTexts.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Image.h"
#include "platform/media/PlayerItem.h"
#include "platform/net/URLSession.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableView.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace zorvane {
namespace {

// Seconds between slider updates, used by both the periodic observer and the timer.
constexpr double progressInterval = 0.1;

// Short letters and digits only, so the name stays one harmless component ("m4a", "mp3").
std::string safeExtension(const URL& url) {
    std::string extension = url.pathExtension();
    // An extension that is absent, longer than 8 characters or contains anything but letters and
    // digits yields no extension at all, not a trimmed one.
    if (extension.empty() || extension.size() > 8) return {};
    for (char c : extension)
        if (!std::isalnum(static_cast<unsigned char>(c))) return {};
    return "." + extension;
}

// Any other scheme, `file` included, is never downloaded.
bool isFetchable(const URL& url) { return url.scheme() == "http" || url.scheme() == "https"; }

// The customer's own voice message before the server's copy: its address is the recording's file.
bool isOwnRecording(const ConversationsByUUID& row, const URL& url) {
    // Needs both the widget flag and a `file` address; the server's copy of the same message fails
    // the second test.
    return row.isFromWidget == true && url.scheme() == "file";
}

// Where the customer's own voice message plays from: its recording, kept in the widget's recordings folder.
// Before the server has it the row's address names the recording; the server's copy (its echo, a sync, a
// history page) names the server's file instead, and the recording is the one the message was sent under.
std::optional<URL> ownRecording(const ConversationsByUUID& row, const URL& url) {
    // A message from any other sender never has a recording.
    if (row.isFromWidget != true) return std::nullopt;
    if (url.scheme() == "file") return widgetRecording(url);
    const FileDataModel* file = firstFile(row);
    // The file's original name is preferred; the row's content is the fallback.
    const std::string name = file && file->documentOriginalName && !file->documentOriginalName->empty()
                                 ? *file->documentOriginalName
                                 : row.content.value_or("");
    const auto folder = ownWidgetFolder(FileManager::defaultManager(), recordingsFolderName);
    // Rejecting '/' keeps the name a single path component; an empty name or a missing folder also
    // gives no recording.
    if (name.empty() || name.find('/') != std::string::npos || !folder) return std::nullopt;
    // Never a file outside the folder, whatever name the server's copy carries.
    return widgetRecording(URL::fileURL((*folder / name).string()));
}

std::optional<URL> firstFileURL(const ConversationsByUUID& row) {
    const FileDataModel* file = firstFile(row);
    // A message with no file or no file address has no URL to play or fetch.
    if (!file || !file->url) return std::nullopt;
    return URL::make(*file->url);
}

} // namespace

void VoicePlayback::stop() {
    // The holder cell is told to stop first, while it is still reachable through `holder`, and
    // only then are all the shared references dropped.
    if (auto shown = holder.lock()) shown->stopAudio();
    if (player) player->pause();
    endObservation.reset();
    holder.reset();
    player.reset();
    item.reset();
    key.clear();
    path.clear();
}

namespace {

std::shared_ptr<VoicePlayback>& sharedPlayback() {
    // A single record per process, created lazily by `shared()`.
    static std::shared_ptr<VoicePlayback> playback;
    return playback;
}

} // namespace

std::shared_ptr<VoicePlayback> VoicePlayback::shared() {
    auto& playback = sharedPlayback();
    // A new record replaces one that is missing or whose session has ended, so a new customer
    // never inherits the previous customer's player.
    if (!playback || playback->hasEnded()) {
        playback = std::make_shared<VoicePlayback>();
        auto session = CustomerSession::current();
        playback->session = session;
        // The weak capture means the session's callback does not keep the record alive, and it
        // stops the record only if it still exists.
        playback->sessionEnd_ = session->whenEnded([weak = std::weak_ptr(playback)] {
            if (auto ended = weak.lock()) ended->stop();
        });
    }
    return playback;
}

void VoicePlayback::endShared() {
    // The slot is emptied before `stop` runs, so any `shared()` call afterwards builds a fresh
    // record.
    if (auto ended = std::exchange(sharedPlayback(), nullptr)) ended->stop();
}

VoiceMessageCell::VoiceMessageCell() {
    registerOutlet("viewPlayer", viewPlayer);
    registerOutlet("durationLabel", durationLabel);
    registerOutlet("currentTimeLabel", currentTimeLabel);
    registerOutlet("buttonPlay", buttonPlay);
    registerOutlet("lblTIme", lblTIme);
    registerOutlet("ivFileStatus", ivFileStatus);
    registerAction("actionPlayPause", [this](UIObject&) { actionPlayPause(); });
    registerAction("sliderValueChanged", [this](UIObject&) { sliderValueChanged(); });
}

VoiceMessageCell::~VoiceMessageCell() {
    // Stops the timer and removes the player's time observer so that neither keeps firing after
    // the cell is destroyed.
    if (timer_) timer_->invalidate();
    if (player_ && playerObserver_) player_->removeTimeObserver(*playerObserver_);
}

void VoiceMessageCell::awakeFromNib() {
    TableViewCell::awakeFromNib();
    if (auto slider = seekSlider().lock()) {
        // A 20×20 red circle serves as the slider's thumb.
        slider->setThumbImage(createThumbImage({20, 20}, Color::systemRed()), Control::normal);
        slider->addTarget(weak_from_this(), "sliderValueChanged", Control::valueChanged);
    }
    // The end of playback is observed per item (`configurePlayer`): a cell reacts to its own item only.
}

std::shared_ptr<const Image> VoiceMessageCell::createThumbImage(Size size, Color color) {
    GraphicsContext context(size, false, 0);
    context.setFillColor(color);
    context.fillEllipse({0, 0, size.width, size.height});
    auto image = context.image();
    context.end();
    // Falls back to an empty image when drawing produced none, so the caller always gets a
    // non-null image.
    return image ? image : std::make_shared<const Image>();
}

void VoiceMessageCell::fillVoice(const ConversationsByUUID& row, std::int64_t index) {
    // The button's tag carries the row index, narrowed to `int`.
    if (auto button = buttonPlay.lock()) button->setTag(static_cast<int>(index));
    setLabelText(durationLabel, row.voiceDuration.value_or("0:00"));
    setLabelText(lblTIme, messageTimeText(row));
    setImageNamed(ivFileStatus, deliveryStatusImageName(row));
    // Runs after the labels are written, because adopting a playing player rewrites the duration
    // and current-time labels.
    setTableData(row, index);
    // The play state is drawn on every fill, the first one included, not left to what the cell showed before.
    if (player_) updateSlider();
    else showAtRest();
}

void VoiceMessageCell::setTableData(const ConversationsByUUID& row, std::int64_t index) {
    // Its own row, not a copy of the whole list.
    row_ = row;
    index_ = index;
    auto url = firstFileURL(row_);
    if (!url) {
        // A row without an address has no local copy: never the copy of the row shown before.
        localFileURL_.reset();
        isAudioDownloaded_ = false;
        return;
    }
    // The customer's own message plays from its recording, before the server's copy and after it; never fetched
    // while the recording is there.
    auto recording = ownRecording(row_, *url);
    if (recording) {
        localFileURL_ = std::move(recording);
        // The recording is taken as present without checking for the file here.
        isAudioDownloaded_ = true;
    } else {
        localFileURL_ = getLocalFileURL(*url);
        // Counts as downloaded only when the hashed file already exists as a regular file.
        isAudioDownloaded_ = localFileURL_ && std::filesystem::is_regular_file(localFileURL_->path());
    }
    // A recording that plays is taken up again as well: every reload reuses the cell, which lets go of it.
    adoptPlayback();
}

void VoiceMessageCell::adoptPlayback() {
    auto& current = *playback;
    // Adopts only a shared player that exists, is not already this cell's, and plays this
    // message's key from this cell's own local path.
    if (!current.player || current.player == player_ || current.key != messageKey(row_) || !localFileURL_ ||
        current.path != localFileURL_->path())
        return;
    // Any other cell still holding the player is released first and goes back to its resting look.
    if (auto previous = current.holder.lock(); previous && previous.get() != this) previous->releasePlayer();
    // This cell's own observers and timer are dropped before it switches to the shared player.
    removePlayerObservations();
    stopTimer();
    player_ = current.player;
    playerItem_ = current.item;
    current.holder = std::static_pointer_cast<VoiceMessageCell>(shared_from_this());
    attachPlayerObservers();
    // The duration comes only from the row's text here; without that text the label keeps what
    // `fillVoice` wrote.
    if (row_.voiceDuration && !row_.voiceDuration->empty()) showDuration(parseDuration(*row_.voiceDuration));
    const bool playing = player_->rate() > 0;
    setButtonImage(playing ? "pause2" : "play2");
    // The slider and the time label pick up from where the shared player currently is.
    if (auto slider = seekSlider().lock()) slider->setValue(static_cast<float>(player_->currentTime().seconds()));
    setLabelText(currentTimeLabel, formatTime(player_->currentTime().seconds()));
    if (playing) startTimer();
}

void VoiceMessageCell::releasePlayer() {
    removePlayerObservations();
    stopTimer();
    // The shared holder is cleared only when it is this cell; the shared record keeps the player,
    // so playback goes on.
    if (playback->holder.lock().get() == this) playback->holder.reset();
    player_.reset();
    playerItem_.reset();
    showAtRest();
}

void VoiceMessageCell::showAtRest() {
    setButtonImage("play2");
    if (auto slider = seekSlider().lock()) slider->setValue(0);
    setLabelText(currentTimeLabel, "00:00");
}

bool VoiceMessageCell::restoreOwnRecording() {
    // The recording is gone (another device's documents, or removed): the row kept its content.
    auto url = firstFileURL(row_);
    if (!url || !isOwnRecording(row_, *url) || !localFileURL_) return false;
    // Lenient decoding of the row's stored content; absent content decodes from empty text and
    // leads to false.
    auto content = Base64::decodeLenient(row_.fileLocalUri.value_or(""));
    if (!content || content->empty()) return false;
    auto& files = FileManager::defaultManager();
    const std::filesystem::path target = localFileURL_->path();
    (void)files.createDirectory(target.parent_path(), true);
    if (!files.write(*content, target, true)) return false;
    isAudioDownloaded_ = true;
    return true;
}

std::optional<URL> VoiceMessageCell::getLocalFileURL(const URL& url) {
    const auto folder = ownWidgetFolder(FileManager::defaultManager(), voiceFolderName);
    if (!folder) return std::nullopt;
    // Named by the SHA-256 hex digest of the full address plus its safe extension, so the same
    // address always maps to the same file; for example, an address ending in ".m4a" gives "<64
    // hex digits>.m4a".
    return URL::fileURL((*folder / (sha256Hex(url.absoluteString()) + safeExtension(url))).string());
}

void VoiceMessageCell::actionPlayPause() {
    auto table = std::dynamic_pointer_cast<TableView>(superview());
    // Does nothing unless the cell is in a table and has an index path there.
    if (!table || !table->indexPathForCell(*this)) return;
    // The cell of a customer who logged out fetches, writes and plays nothing.
    if (playback->hasEnded()) return;
    postTapNotifications();
    // Bumping the counter invalidates any download still running for an earlier tap.
    ++playRequest_;
    // A restore is attempted only when the audio is not already marked downloaded.
    if ((isAudioDownloaded_ || restoreOwnRecording()) && localFileURL_) {
        // An existing player is kept, so a second tap pauses or resumes it instead of starting
        // over.
        if (!player_) configurePlayer(*localFileURL_);
        togglePlayPause();
        return;
    }
    if (auto url = firstFileURL(row_)) downloadAudio(*url);
}

void VoiceMessageCell::downloadAudio(const URL& url) {
    // Non-http addresses are refused before anything is shown as loading.
    if (!isFetchable(url)) {
        downloadFailed("only http and https addresses are fetched");
        return;
    }
    auto destination = getLocalFileURL(url);
    if (!destination) {
        downloadFailed("no documents directory");
        return;
    }
    setButtonImage("loading");
    // The request number and the message key are captured so the completion can tell whether it is
    // still wanted.
    const std::uint64_t request = playRequest_;
    const std::string key = messageKey(row_);
    std::weak_ptr<VoiceMessageCell> weakSelf = std::static_pointer_cast<VoiceMessageCell>(shared_from_this());
    // The session is captured from the shared record at the moment the download starts.
    auto task = widgetDownloadSession(FileManager::defaultManager()).downloadTask(url.absoluteString(), [weakSelf, request, key, destination = *destination, session = playback->session](
                                                                             const std::optional<URL>& location,
                                                                             const std::optional<HTTPURLResponse>& response,
                                                                             const std::optional<Error>& error) {
        // A fetch that ends after the customer's log-out is theirs: nothing of it is kept or played.
        if (session && session->hasEnded()) return;
        std::string failure;
        if (error) failure = error->message;
        else if (!response || response->statusCode < 200 || response->statusCode > 299)
            failure = "the server answered " + (response ? std::to_string(response->statusCode) : std::string("nothing"));
        else if (isWebPageInsteadOf(*response, destination.path()))
            failure = "the server answered with a web page";
        else if (!location) failure = "no file arrived";
        else {
            const std::filesystem::path target = destination.path();
            std::error_code ignored;
            std::filesystem::create_directories(target.parent_path(), ignored);
            // Into place under a name of its own, then renamed: a reader never sees half a file.
            const std::filesystem::path partial = target.string() + ".partial";
            // A leftover partial file from an earlier attempt is removed so the move does not
            // collide with it.
            std::filesystem::remove(partial, ignored);
            auto moved = FileManager::defaultManager().moveItem(location->path(), partial);
            std::error_code renamed;
            if (moved) std::filesystem::rename(partial, target, renamed);
            // Whether the move or the rename failed, the partial file is removed and the download
            // counts as failed.
            if (!moved || renamed) {
                std::filesystem::remove(partial, ignored);
                failure = "the file could not be stored";
            }
        }
        // An empty `failure` means success; all cell work happens on the main queue.
        DispatchQueue::main().async([weakSelf, request, key, destination, failure] {
            auto cell = weakSelf.lock();
            // Gone, reused for another message, stopped or tapped again meanwhile: not this cell's to play.
            if (!cell || cell->playRequest_ != request || messageKey(cell->row_) != key || cell->playback->hasEnded())
                return;
            if (!failure.empty()) {
                cell->downloadFailed(failure);
                return;
            }
            // The state is set before playing so later taps play the local file directly.
            cell->isAudioDownloaded_ = true;
            cell->localFileURL_ = destination;
            cell->configurePlayer(destination);
            cell->togglePlayPause();
        });
    });
    resumeForCustomerSession(task);
}

void VoiceMessageCell::downloadFailed(const std::string& reason) {
    // The button goes back to play before the optional failure callback runs.
    setButtonImage("play2");
    Log::print("Voice message not downloaded: " + reason);
    if (onDownloadFailed) onDownloadFailed();
}

void VoiceMessageCell::removePlayerObservations() {
    if (playerObserver_) {
        // When the player is already gone, only the observer token is dropped.
        if (player_) player_->removeTimeObserver(*playerObserver_);
        playerObserver_.reset();
    }
    durationObservation_.reset();
}

// Passes no duration text, so the length comes from the item.
void VoiceMessageCell::configurePlayer(const URL& fileURL) { configure(fileURL, std::nullopt); }

void VoiceMessageCell::configure(const URL& fileURL, const std::optional<std::string>& durationString) {
    removePlayerObservations();
    stopTimer();
    // Every configuration builds a fresh item and player.
    playerItem_ = std::make_shared<PlayerItem>(fileURL);
    player_ = std::make_shared<Player>(playerItem_);
    auto self = std::static_pointer_cast<VoiceMessageCell>(shared_from_this());
    std::weak_ptr<VoiceMessageCell> weakSelf = self;
    // This message is now the one played last; the one before stops, and the cell showing it says so.
    auto& current = *playback;
    // The previous shared player is paused and rewound, and its holder is released unless it is
    // this cell.
    if (current.player && current.player != player_) {
        current.player->pause();
        current.player->seek(MediaTime::zero());
        if (auto holder = current.holder.lock(); holder && holder != self) holder->releasePlayer();
    }
    // The previous end-of-item observation is dropped before the new one is registered.
    current.endObservation.reset();
    current.key = messageKey(row_);
    current.path = fileURL.path();
    current.player = player_;
    current.item = playerItem_;
    current.holder = self;
    current.endObservation = NotificationCenter::defaultCenter().addObserver(
        PlayerItem::didPlayToEndTimeNotification, playerItem_.get(),
        [weakPlayback = std::weak_ptr(playback), player = std::weak_ptr(player_)](const Notification&) {
            auto ended = weakPlayback.lock();
            // An end notification from a player that is no longer the shared one is ignored.
            if (!ended || ended->player != player.lock()) return;
            if (auto holder = ended->holder.lock()) return holder->audioDidEnd();
            // With no holder cell, the shared player is rewound and paused directly.
            ended->player->seek(MediaTime::zero());
            ended->player->pause();
        });
    attachPlayerObservers();
    if (durationString && !durationString->empty()) {
        showDuration(parseDuration(*durationString));
    } else {
        // The item reads its file on a worker; the length shows once it is known.
        durationObservation_ = playerItem_->observeDuration([weakSelf](MediaTime duration) {
            auto cell = weakSelf.lock();
            if (cell && duration.seconds() > 0) cell->showDuration(duration.seconds());
        });
        const double stated = playerItem_->assetDuration().seconds();
        // A duration already known is shown at once instead of waiting for the observer.
        if (stated > 0) showDuration(stated);
    }
}

void VoiceMessageCell::attachPlayerObservers() {
    std::weak_ptr<VoiceMessageCell> weakSelf = std::static_pointer_cast<VoiceMessageCell>(shared_from_this());
    // Updates every 0.1 s on the main queue; `updateSlider` skips unchanged values, so this
    // overlapping with the timer costs little.
    playerObserver_ = player_->addPeriodicTimeObserver(MediaTime::fromSeconds(progressInterval), DispatchQueue::main(),
                                                       [weakSelf](MediaTime) {
                                                           if (auto cell = weakSelf.lock()) cell->updateSlider();
                                                       });
}

void VoiceMessageCell::showDuration(double seconds) {
    // The slider's maximum is in seconds, so its value can be the current time in seconds.
    if (auto slider = seekSlider().lock()) slider->setMaximumValue(static_cast<float>(seconds));
    setLabelText(durationLabel, formatTime(seconds));
}

double VoiceMessageCell::parseDuration(std::string_view durationString) {
    std::vector<std::string_view> pieces;
    // Splits on ':' and drops empty pieces; for example, "1::30" gives "1" and "30".
    while (!durationString.empty()) {
        auto colon = durationString.find(':');
        auto piece = durationString.substr(0, colon);
        if (!piece.empty()) pieces.push_back(piece);
        if (colon == std::string_view::npos) break;
        durationString.remove_prefix(colon + 1);
    }
    // Needs exactly two pieces: "1:05" gives 65, while "1:02:03" gives 0.
    if (pieces.size() != 2) return 0;
    auto number = [](std::string_view text) -> std::optional<double> {
        std::string copy(text);
        char* end = nullptr;
        double value = std::strtod(copy.c_str(), &end);
        // The whole piece must be consumed, so "5s" is rejected and the duration becomes 0.
        if (end != copy.c_str() + copy.size() || copy.empty()) return std::nullopt;
        return value;
    };
    auto minutes = number(pieces[0]), seconds = number(pieces[1]);
    if (!minutes || !seconds) return 0;
    return *minutes * 60 + *seconds;
}

std::string VoiceMessageCell::formatTime(double seconds) {
    // NaN and infinity show as "00:00".
    if (!std::isfinite(seconds)) return "00:00";
    // The fraction is truncated: 125.9 shows as "02:05".
    const long long whole = static_cast<long long>(seconds);
    char text[32];
    // Minutes are not capped: 3725 shows as "62:05".
    std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
    return text;
}

void VoiceMessageCell::togglePlayPause() {
    if (!player_) return;
    // A rate above 0 means the player is running, so the tap pauses it.
    if (player_->rate() > 0) {
        player_->pause();
        setButtonImage("play2");
        stopTimer();
    } else {
        player_->play();
        setButtonImage("pause2");
        // Updates right away so the display moves without waiting for the first tick.
        updateSlider();
        startTimer();
    }
}

void VoiceMessageCell::startTimer() {
    // One timer at most, however often playback starts.
    stopTimer();
    auto self = std::static_pointer_cast<VoiceMessageCell>(shared_from_this());
    // Repeats every 0.1 s; the weak capture means the timer does not keep the cell alive.
    timer_ = Timer::scheduled(progressInterval, true, {}, [weakSelf = std::weak_ptr(self)](Timer&) {
        if (auto cell = weakSelf.lock()) cell->updateSlider();
    });
}

void VoiceMessageCell::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void VoiceMessageCell::updateSlider() {
    if (!player_ || !playerItem_) return;
    const double current = player_->currentTime().seconds();
    // Skips the update while the duration is unknown or zero, for example before the item has read
    // its file.
    if (!(playerItem_->duration().seconds() > 0)) return;
    auto slider = seekSlider().lock();
    const auto value = static_cast<float>(current);
    // Skipped when the value is unchanged, since both the timer and the observer call this.
    if (!slider || slider->value() == value) return;
    slider->setValue(value);
    setLabelText(currentTimeLabel, formatTime(current));
}

void VoiceMessageCell::sliderValueChanged() {
    if (!playerItem_ || !player_) return;
    auto slider = seekSlider().lock();
    if (!slider) return;
    // Seeks to the slider's value with a timescale of 600.
    player_->seek(MediaTime::fromSeconds(slider->value(), 600));
}

void VoiceMessageCell::audioDidEnd() { resetUI(); }

void VoiceMessageCell::resetUI() {
    if (player_) {
        player_->seek(MediaTime::zero());
        player_->pause();
    }
    setButtonImage("play2");
    if (auto slider = seekSlider().lock()) slider->setValue(0);
    setLabelText(currentTimeLabel, "00:00");
    // The duration is rewritten from the item; with no item it shows "00:00".
    setLabelText(durationLabel, formatTime(playerItem_ ? playerItem_->duration().seconds() : 0));
    stopTimer();
}

void VoiceMessageCell::stopAudio() {
    // Bumping the counter makes any pending download result ignore this cell.
    ++playRequest_;
    if (player_) player_->pause();
    setButtonImage("play2");
    stopTimer();
    // `resetUI` also pauses and stops the timer; it adds the rewind and the slider and label
    // reset.
    resetUI();
}

void VoiceMessageCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    // Bumped so that a download result for the previous message is ignored by the reused cell.
    ++playRequest_;
    // The message keeps playing; the next message plays its own file, never the one this cell played before.
    releasePlayer();
    // Cleared here; `setTableData` works it out again for the next message.
    localFileURL_.reset();
    isAudioDownloaded_ = false;
}

void VoiceMessageCell::setButtonImage(std::string_view name) {
    if (auto button = buttonPlay.lock()) button->setImage(loadImageFromPodBundle(name), Control::normal);
}

} // namespace zorvane
