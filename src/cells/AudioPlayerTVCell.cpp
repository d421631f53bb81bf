#include "cells/AudioPlayerTVCell.h"

#include "cells/CellImages.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Slider.h"

#include <string>

namespace zorvane {

AudioPlayerTVCell::AudioPlayerTVCell() { registerOutlet("seekBarSlider", seekBarSlider); }

void AudioPlayerTVCell::setSelected(bool selected, bool animated) {
    VoiceMessageCell::setSelected(selected, animated);
    if (auto bubble = viewPlayer.lock()) {
        bubble->setClipsToBounds(true);
        bubble->layer().setCornerRadius(5.0);
    }
}

void AudioPlayerTVCell::togglePause() {
    if (!player()) return;
    player()->pause();
    if (auto button = buttonPlay.lock()) button->setImage(loadImageFromPodBundle("play2"), Control::normal);
    stopTimer();
}

void AudioPlayerTVCell::postTapNotifications() {
    auto self = std::static_pointer_cast<AudioPlayerTVCell>(shared_from_this());
    NotificationCenter::defaultCenter().post(std::string(playAudioTapped), self);
    NotificationCenter::defaultCenter().post(std::string(playNoLoginAudioTapped), self);
}

} // namespace zorvane
