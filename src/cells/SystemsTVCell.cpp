/*
 * Fills the row that reports a conversation's outcome. The constructor binds the outlets by name,
 * `awakeFromNib` gives the feedback box its rounded blue frame, and `fill` writes the status and
 * the time and then shows or hides the whole feedback box depending on whether a non-zero rating
 * is present.
 */
#include "cells/SystemsTVCell.h"

#include "cells/MessageCellParts.h"
#include "cells/MessageCellTexts.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/StackView.h"
#include "platform/ui/StarRatingView.h"
#include "records/ConversationsByUUID.h"

namespace zorvane {

SystemsTVCell::SystemsTVCell() {
    registerOutlet("viewFeedback", viewFeedback);
    registerOutlet("labelFeedback", labelFeedback);
    registerOutlet("viewRating", viewRating);
    registerOutlet("labelUserFirstName", labelUserFirstName);
    registerOutlet("stackViewFeedback", stackViewFeedback);
    registerOutlet("stackViewResolved", stackViewResolved);
    registerOutlet("labelChatDateTime", labelChatDateTime);
    registerOutlet("labelChatStatus", labelChatStatus);
}

void SystemsTVCell::awakeFromNib() {
    TableViewCell::awakeFromNib();
    auto box = stackViewFeedback.lock();
    if (!box) return;
    box->layer().setCornerRadius(10.0);
    box->layer().setBorderWidth(0.5);
    // The colour is given as 0–255 red, green and blue components.
    box->layer().setBorderColor(Color::rgb255(0x4E, 0x8C, 0xEC));
}

void SystemsTVCell::fill(const ConversationsByUUID& row, std::string_view customerName) {
    setLabelText(labelChatStatus, systemRowText(row));
    setLabelText(labelChatDateTime, messageTimeText(row));

    // An absent rating counts as 0, which means unrated.
    const double stars = row.rating ? static_cast<double>(*row.rating) : 0;
    const bool rated = stars != 0;
    if (auto box = stackViewFeedback.lock()) box->setHidden(!rated);
    // The name is emptied when the row is unrated, so a reused cell keeps none of the previous
    // customer's name.
    setLabelText(labelUserFirstName, rated ? std::string(customerName) : std::string());
    // Feedback shows only with a rating; an empty feedback string still counts as present and
    // shows an empty label.
    const bool hasFeedback = rated && row.feedback.has_value();
    if (auto label = labelFeedback.lock()) {
        label->setHidden(!hasFeedback);
        label->setText(hasFeedback ? *row.feedback : std::string());
    }
    // The stars go back to 0 when the box is hidden, so a reused cell shows none of the old
    // rating.
    if (auto rating = viewRating.lock()) rating->setRating(rated ? stars : 0);
}

} // namespace zorvane
