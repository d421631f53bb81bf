#pragma once

#include "cells/VoiceMessageCell.h"

#include <memory>
#include <string_view>

namespace zorvane {

class ActivityIndicator;

// A voice message the customer sent; for one that failed to send, the failure view of the file cells, whose
// resend button hands the tap to `buttonPressed` (installed by whoever fills the cell).
class AudioPlayerTVCell : public VoiceMessageCell {
    ZORVANE_OBJECT(AudioPlayerTVCell)
  public:
    static constexpr std::string_view nibName = "AudioPlayerTVCell";
    static constexpr std::string_view reuseIdentifier = "AudioPlayerTVCell";

    AudioPlayerTVCell();

    std::weak_ptr<Slider> seekBarSlider;
    std::weak_ptr<Slider>& seekSlider() override { return seekBarSlider; }

    std::function<void()> buttonPressed = [] {};
    std::weak_ptr<View> viewFailure;
    std::weak_ptr<ImageView> imageFailure;
    std::weak_ptr<Button> buttonResend;
    std::weak_ptr<ActivityIndicator> activityIndicator;

    // The failure controls follow the row's `isFailed`, the spinner `uploading` (a re-upload of it runs).
    void fill(const ConversationsByUUID& row, std::int64_t index, bool uploading = false);
    // A re-upload tap was accepted: the failure mark gives way to the spinning spinner.
    void showReuploadStarted();
    // Calls `buttonPressed` once per tap.
    void actionResendTapped();
    // Pauses without rewinding.
    void togglePause();

    // Rounded and clipped, every time the selection state is set.
    void setSelected(bool selected, bool animated) override;

  protected:
    void postTapNotifications() override;
};

} // namespace zorvane
