#pragma once

#include "entry/CustomerSession.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/URL.h"
#include "platform/media/Player.h"
#include "platform/ui/Color.h"
#include "platform/ui/Size.h"
#include "platform/ui/TableViewCell.h"
#include "records/ConversationsByUUID.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

class Button;
class Image;
class ImageView;
class Label;
class PlayerItem;
class Slider;
class Timer;

class VoiceMessageCell;

// The message played last and its player, kept apart from the cells (main thread only). Its end rewinds it
// whether or not a cell shows it; the cell holding it hears of that end, and of another message taking over.
struct VoicePlayback {
    std::string key;
    std::string path;
    std::shared_ptr<Player> player;
    std::shared_ptr<PlayerItem> item;
    std::weak_ptr<VoiceMessageCell> holder;
    ObserverToken endObservation;
    // The customer session it plays for. Once that has ended nothing of it is fetched or played: the messages
    // are the customer's who logged out.
    std::shared_ptr<const CustomerSession> session = CustomerSession::current();

    bool hasEnded() const { return !session || session->hasEnded(); }
    // Stops the message and lets go of it, shown or not.
    void stop();

    // The playback the chat screens of the current customer's session share: a message playing when its
    // screen closes plays on, and the next screen's cell shows it with its progress. It stops when the
    // session ends, however the customer logged out; the next session's screens get a playback of their own.
    static std::shared_ptr<VoicePlayback> shared();
    // What plays stops, and the next screen starts with a playback of its own.
    static void endShared();

  private:
    ObserverToken sessionEnd_;
};

// A voice message that plays in place: play button, seek slider, elapsed and total time, the message's time
// and delivery image. The first tap fetches the audio into a folder of its own in the documents directory, then
// plays it; slider and elapsed time follow playback every 0.1 s. Every tap posts "playAudioTapped" and
// "playNoLoginAudioTapped" (the order is the side's) with the tapped cell as object, so that the chat screen can
// stop the voice message that played before: at most one plays.
//
// The message played last keeps its player in `playback`, apart from the cell: a reload, which reuses every
// cell, neither stops it nor loses its place, and the cell that shows the message next takes it up again. A
// cell has a playback of its own until its table's owner gives all its voice cells one to share.
//
// The two sides (`AudioPlayerTVCell`, `AudioPlayerNoLoginUserTVCell`) differ only in names, look and order of
// the notifications; everything else is here.
class VoiceMessageCell : public TableViewCell {
  public:
    static constexpr std::string_view playAudioTapped = "playAudioTapped";
    static constexpr std::string_view playNoLoginAudioTapped = "playNoLoginAudioTapped";
    // The folder of the documents directory that holds the fetched voice messages.
    static constexpr std::string_view voiceFolderName = voiceMessagesFolderName;

    ~VoiceMessageCell() override;

    std::weak_ptr<View> viewPlayer;
    std::weak_ptr<Label> durationLabel;
    std::weak_ptr<Label> currentTimeLabel;
    std::weak_ptr<Button> buttonPlay;
    std::weak_ptr<Label> lblTIme;
    std::weak_ptr<ImageView> ivFileStatus;
    // The seek slider (its outlet's name is the side's).
    virtual std::weak_ptr<Slider>& seekSlider() = 0;

    // Shared by the voice cells of one table; set before `fillVoice`.
    std::shared_ptr<VoicePlayback> playback = std::make_shared<VoicePlayback>();

    // Told when a fetch of the audio failed, to let the customer know; without it a line goes to the console.
    std::function<void()> onDownloadFailed;

    // Stored state, as the cell keeps it.
    const std::shared_ptr<Player>& player() const { return player_; }
    const std::shared_ptr<PlayerItem>& playerItem() const { return playerItem_; }
    bool hasPlayerObserver() const { return playerObserver_.has_value(); }
    const std::shared_ptr<Timer>& timer() const { return timer_; }
    std::int64_t index() const { return index_; }
    const ConversationsByUUID& row() const { return row_; }
    bool isAudioDownloaded() const { return isAudioDownloaded_; }
    const std::optional<URL>& localFileURL() const { return localFileURL_; }

    // The row's texts (duration as the message states it, "0:00" when it does not; time; delivery image),
    // the button's tag, then `setTableData`.
    void fillVoice(const ConversationsByUUID& row, std::int64_t index);
    // The message this cell shows and its row: where its local copy is and whether it is there yet.
    void setTableData(const ConversationsByUUID& row, std::int64_t index);

    // The chat screen stops the voice message that played before another was tapped.
    void stopAudio();

    // Actions
    void actionPlayPause();
    void sliderValueChanged();
    void updateSlider();
    void audioDidEnd();

    void togglePlayPause();
    void downloadAudio(const URL& url);
    void configurePlayer(const URL& fileURL);
    // The same set-up with the duration the message states ("m:ss") when it has one, else the item's own.
    void configure(const URL& fileURL, const std::optional<std::string>& durationString);
    void startTimer();
    void stopTimer();
    void resetUI();

    // Where the audio at `url` is kept: the documents directory's voice folder, under a name made from a hash of
    // the whole address (and its extension), so two messages never share a file. None without a documents
    // directory.
    static std::optional<URL> getLocalFileURL(const URL& url);
    // "mm:ss" of whole seconds; "00:00" for a value that is not a finite number.
    static std::string formatTime(double seconds);
    // "m:ss" as seconds; 0 for any other form.
    static double parseDuration(std::string_view durationString);
    // A filled circle of `color`, `size` points wide and high, at the screen's scale.
    static std::shared_ptr<const Image> createThumbImage(Size size, Color color);

    void awakeFromNib() override;
    void prepareForReuse() override;

    // Lets go of the player without stopping it; the controls show a message at rest.
    void releasePlayer();

  protected:
    VoiceMessageCell();
    // Posts the two notifications, this side's first, with the cell as object.
    virtual void postTapNotifications() = 0;

  private:
    // The customer's own recording, before the server has a copy: true when the row's content could be put
    // where the cell plays it from.
    bool restoreOwnRecording();
    // Takes up the player of the message played last when this cell shows that message.
    void adoptPlayback();
    void showAtRest();
    void attachPlayerObservers();
    void removePlayerObservations();
    void setButtonImage(std::string_view name);
    void showDuration(double seconds);
    void downloadFailed(const std::string& reason);

    std::shared_ptr<Player> player_;
    std::shared_ptr<PlayerItem> playerItem_;
    std::optional<Player::TimeObserverToken> playerObserver_;
    std::shared_ptr<Timer> timer_;
    std::int64_t index_ = 0;
    ConversationsByUUID row_;
    bool isAudioDownloaded_ = false;
    std::optional<URL> localFileURL_;

    // The item's duration once it has been read.
    ObserverToken durationObservation_;
    // Counts requests to play: a stop, a reuse or a new tap makes a running fetch's result stale.
    std::uint64_t playRequest_ = 0;
};

} // namespace zorvane
