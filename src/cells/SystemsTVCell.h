#pragma once

#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string_view>

namespace zorvane {

class Label;
class StackView;
class StarRatingView;
struct ConversationsByUUID;

// The outcome of a resolved conversation: its status text and time and, when the customer rated it, a framed
// box with the customer's name, the feedback text and the stars given.
class SystemsTVCell : public TableViewCell {
    ZORVANE_OBJECT(SystemsTVCell)
  public:
    static constexpr std::string_view nibName = "SystemsTVCell";
    static constexpr std::string_view reuseIdentifier = "SystemsTVCell";

    SystemsTVCell();

    std::weak_ptr<View> viewFeedback;
    std::weak_ptr<Label> labelFeedback;
    std::weak_ptr<StarRatingView> viewRating;
    std::weak_ptr<Label> labelUserFirstName;
    std::weak_ptr<StackView> stackViewFeedback;
    std::weak_ptr<StackView> stackViewResolved;
    std::weak_ptr<Label> labelChatDateTime;
    std::weak_ptr<Label> labelChatStatus;

    // Shows `row`'s status and time. A rating other than 0 shows the feedback box, whole: `customerName`, the
    // feedback text (hidden when there is none) and the stars; no rating, or 0, hides it and empties it.
    void fill(const ConversationsByUUID& row, std::string_view customerName);

    void awakeFromNib() override;
};

} // namespace zorvane
