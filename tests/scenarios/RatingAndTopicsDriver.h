#pragma once

// What a person does on the rating screen and in the topics menu, through the drawn controls only: the
// stars, the feedback field and the Skip / Submit buttons of the card the chat screen presents, and the
// chips of the topics collection.

#include "chat/ChatViewController.h"
#include "chat/RateUsVC.h"
#include "chat/TopicsCollectionViewCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/StarRatingView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace zorvane::testing {

// The rating card the chat screen shows, if it shows one.
inline std::shared_ptr<RateUsVC> shownRatingScreen(const ChatViewController& chat) {
    return std::dynamic_pointer_cast<RateUsVC>(chat.presentedViewController());
}

// Gives `stars` (touching the star view where that many end), types `feedback` and taps Submit, or Skip
// when `skip`. The card must be shown and its presentation finished.
inline void answerRatingScreen(RateUsVC& rate, int stars, const std::string& feedback, bool skip = false) {
    rate.ratingView.lock()->touch(stars - 0.4);
    auto field = rate.txtFieldFeedback.lock();
    field->userBeginsEditing();
    field->userTypes(feedback);
    (skip ? rate.buttonSkip : rate.buttonSubmit).lock()->simulateTap();
}

// The topics panel is shown and holds a chip titled `name`: its position.
inline std::optional<IndexPath> topicChip(const ChatViewController& chat, const std::string& name) {
    auto panel = chat.uiViewTopics.lock();
    auto topics = chat.uiCvTopics.lock();
    if (!panel || panel->isHidden() || !topics) return std::nullopt;
    for (int item = 0; item < topics->numberOfItems(0); ++item) {
        auto chip = std::dynamic_pointer_cast<TopicsCollectionViewCell>(
            topics->cellForItem(IndexPath::forItem(item)));
        auto label = chip ? chip->lblTopicName.lock() : nullptr;
        if (label && label->text() == name) return IndexPath::forItem(item);
    }
    return std::nullopt;
}

// Taps the chip titled `name`; false when the panel shows none.
inline bool tapTopicChip(const ChatViewController& chat, const std::string& name) {
    const auto chip = topicChip(chat, name);
    if (!chip) return false;
    chat.uiCvTopics.lock()->userSelectsItem(*chip);
    return true;
}

} // namespace zorvane::testing
