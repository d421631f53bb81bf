/*
 * Fills an agent's voice-message row. The sender line gets the organization's name, then the
 * shared voice fill runs, then the delivery image is cleared. Each selection change puts the
 * message-container look back on the player bubble. A tap posts both play notifications with this
 * cell as the sender.
 */
#include "cells/AudioPlayerNoLoginUserTVCell.h"

#include "cells/MessageCellParts.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Slider.h"
#include "toolkit/ColorPalette.h"

#include <string>

namespace zorvane {

AudioPlayerNoLoginUserTVCell::AudioPlayerNoLoginUserTVCell() {
    registerOutlet("labelNamee", labelNamee);
    registerOutlet("seekBarSlideer", seekBarSlideer);
}

void AudioPlayerNoLoginUserTVCell::fill(const ConversationsByUUID& row, std::int64_t index,
                                        std::string_view organizationName) {
    setLabelText(labelNamee, std::string(organizationName));
    // The name is set first, and the shared voice fill then handles the player, slider and the
    // rest of the row.
    fillVoice(row, index);
    // Delivery images belong to the customer's own messages; an agent's row shows none.
    if (auto status = ivFileStatus.lock()) status->setImage(nullptr);
}

void AudioPlayerNoLoginUserTVCell::setSelected(bool selected, bool animated) {
    VoiceMessageCell::setSelected(selected, animated);
    // The look goes back on after the base class's selection handling, whether the row becomes
    // selected or not.
    if (auto bubble = viewPlayer.lock()) applyMessageContainerLook(*bubble);
}

void AudioPlayerNoLoginUserTVCell::postTapNotifications() {
    // shared_from_this needs the cell to be owned by a shared_ptr when it is tapped. Observers
    // receive that shared owner.
    auto self = std::static_pointer_cast<AudioPlayerNoLoginUserTVCell>(shared_from_this());
    // The no-login notification goes before the general one, the reverse of the customer's voice
    // cell.
    NotificationCenter::defaultCenter().post(std::string(playNoLoginAudioTapped), self);
    NotificationCenter::defaultCenter().post(std::string(playAudioTapped), self);
}

} // namespace zorvane
