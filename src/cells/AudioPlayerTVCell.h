#pragma once

#include "cells/VoiceMessageCell.h"

#include <memory>
#include <string_view>

namespace zorvane {

// A voice message the customer sent.
class AudioPlayerTVCell : public VoiceMessageCell {
    ZORVANE_OBJECT(AudioPlayerTVCell)
  public:
    static constexpr std::string_view nibName = "AudioPlayerTVCell";
    static constexpr std::string_view reuseIdentifier = "AudioPlayerTVCell";

    AudioPlayerTVCell();

    std::weak_ptr<Slider> seekBarSlider;
    std::weak_ptr<Slider>& seekSlider() override { return seekBarSlider; }

    void fill(const ConversationsByUUID& row, std::int64_t index) { fillVoice(row, index); }
    // Pauses without rewinding.
    void togglePause();

    // Rounded and clipped, every time the selection state is set.
    void setSelected(bool selected, bool animated) override;

  protected:
    void postTapNotifications() override;
};

} // namespace zorvane
