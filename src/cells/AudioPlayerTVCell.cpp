/*
 * Fills a customer's voice-message row and drives its upload state. `fill` runs the shared voice
 * fill, then shows the failure view or spinner from the row's failed flag and whether an upload is
 * running. `showReuploadStarted` switches those same controls to uploading. The resend button runs
 * whatever `buttonPressed` closure the owner installed. Pausing puts the play icon back and stops
 * the timer.
 */
#include "cells/AudioPlayerTVCell.h"

#include "cells/CellImages.h"
#include "cells/MessageCellParts.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/ImageView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Slider.h"

#include <string>

namespace zorvane {

namespace {

// The outlets are locked anew on each call, so one that is no longer alive is passed as null.
UploadControls uploadControls(const AudioPlayerTVCell& cell) {
    return {cell.viewFailure.lock(), cell.imageFailure.lock(), cell.activityIndicator.lock()};
}

} // namespace

AudioPlayerTVCell::AudioPlayerTVCell() {
    registerOutlet("seekBarSlider", seekBarSlider);
    registerOutlet("viewFailure", viewFailure);
    registerOutlet("imageFailure", imageFailure);
    registerOutlet("buttonResend", buttonResend);
    registerOutlet("activityIndicator", activityIndicator);
    registerAction("actionResendTapped", [this](UIObject&) { actionResendTapped(); });
}

void AudioPlayerTVCell::fill(const ConversationsByUUID& row, std::int64_t index, bool uploading) {
    fillVoice(row, index);
    // A row whose failed flag is absent counts as not failed.
    uploadControls(*this).show(row.isFailed.value_or(false), uploading);
}

void AudioPlayerTVCell::showReuploadStarted() { uploadControls(*this).beginUpload(); }

void AudioPlayerTVCell::actionResendTapped() {
    // A copy: the closure may install another one while it runs.
    auto pressed = buttonPressed;
    // With no closure installed, a resend tap does nothing.
    if (pressed) pressed();
}

void AudioPlayerTVCell::setSelected(bool selected, bool animated) {
    VoiceMessageCell::setSelected(selected, animated);
    if (auto bubble = viewPlayer.lock()) {
        // Clipping is on, so the radius-5 rounding also cuts the bubble's contents.
        bubble->setClipsToBounds(true);
        bubble->layer().setCornerRadius(5.0);
    }
}

void AudioPlayerTVCell::togglePause() {
    // Without a player there is nothing to pause, so the icon and the timer are left as they are.
    if (!player()) return;
    player()->pause();
    if (auto button = buttonPlay.lock()) button->setImage(loadImageFromPodBundle("play2"), Control::normal);
    stopTimer();
}

void AudioPlayerTVCell::postTapNotifications() {
    auto self = std::static_pointer_cast<AudioPlayerTVCell>(shared_from_this());
    // The general notification goes first, then the no-login one, the reverse of the agent's cell.
    NotificationCenter::defaultCenter().post(std::string(playAudioTapped), self);
    NotificationCenter::defaultCenter().post(std::string(playNoLoginAudioTapped), self);
}

} // namespace zorvane
