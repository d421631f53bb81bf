#pragma once

#include "cells/VoiceMessageCell.h"

#include <memory>
#include <string_view>

namespace zorvane {

// A voice message of an agent, with the sender's name.
class AudioPlayerNoLoginUserTVCell : public VoiceMessageCell {
    ZORVANE_OBJECT(AudioPlayerNoLoginUserTVCell)
  public:
    static constexpr std::string_view nibName = "AudioPlayerNoLoginUserTVCell";
    static constexpr std::string_view reuseIdentifier = "AudioPlayerNoLoginUserTVCell";

    AudioPlayerNoLoginUserTVCell();

    std::weak_ptr<Label> labelNamee;
    std::weak_ptr<Slider> seekBarSlideer;
    std::weak_ptr<Slider>& seekSlider() override { return seekBarSlideer; }

    // The row as `fillVoice` shows it, signed with `organizationName`.
    void fill(const ConversationsByUUID& row, std::int64_t index, std::string_view organizationName);

    // Light blue, rounded and clipped, every time the selection state is set.
    void setSelected(bool selected, bool animated) override;

  protected:
    void postTapNotifications() override;
};

} // namespace zorvane
