/*
 * Shows a message row signed by its sender, or by the organisation for a welcome message, with a
 * styled bubble and a lettered avatar. The constructor binds the nib's outlets by name,
 * `awakeFromNib` styles the bubble and the avatar once the nib has loaded, and `fill` and `clear`
 * write the four labels through the shared helpers, which skip any outlet left unconnected.
 */
#include "cells/ConversationTableViewCellNoLoginUser.h"

#include "cells/MessageCellParts.h"
#include "cells/MessageCellTexts.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "records/ConversationsByUUID.h"
#include "toolkit/ColorPalette.h"

namespace zorvane {

// Each name pairs a nib outlet with the weak member it fills; an outlet whose view is gone just
// reads as empty later.
ConversationTableViewCellNoLoginUser::ConversationTableViewCellNoLoginUser() {
    registerOutlet("lblName", lblName);
    registerOutlet("lblTimeDate", lblTimeDate);
    registerOutlet("lblMessage", lblMessage);
    registerOutlet("uiViewMessage", uiViewMessage);
    registerOutlet("lblNameFirstLetter", lblNameFirstLetter);
    registerOutlet("uiViewNameFirstLetter", uiViewNameFirstLetter);
}

void ConversationTableViewCellNoLoginUser::awakeFromNib() {
    // The base setup runs before the styling, so the styling is applied to the views the base has
    // set up.
    TableViewCell::awakeFromNib();
    if (auto bubble = uiViewMessage.lock()) {
        bubble->setClipsToBounds(true);
        bubble->layer().setCornerRadius(5.0);
        // Square at the top right as the customer sees it, where the bubble meets the avatar's side.
        bubble->layer().setMaskedCorners(Layer::maxXMaxYCorner | Layer::minXMaxYCorner | Layer::minXMinYCorner);
        bubble->setBackgroundColor(ColorPalette::bgMessage());
    }
    if (auto avatar = uiViewNameFirstLetter.lock()) {
        avatar->setBackgroundColor(Color::gray());
        // A 20-point radius makes the avatar a circle only when the view is 40 points on a side.
        avatar->layer().setCornerRadius(20.0);
    }
}

void ConversationTableViewCellNoLoginUser::fill(const ConversationsByUUID& row, std::string_view organizationName) {
    // An absent flag counts as false, so either the flag or the type string alone marks a welcome
    // row.
    const bool welcome = row.isWelcomeMessage.value_or(false) || row.type == "welcomeMessage";
    // An absent sender gives an empty name, and so an empty avatar letter as well.
    const std::string name = welcome ? std::string(organizationName) : row.sender.value_or(std::string());
    setLabelText(lblMessage, row.content.value_or(std::string()));
    setLabelText(lblTimeDate, messageTimeText(row));
    setLabelText(lblName, name);
    setLabelText(lblNameFirstLetter, getFirstLetterOfString(name));
}

void ConversationTableViewCellNoLoginUser::clear() {
    // Loops over the addresses of the four weak outlets; an outlet whose view is gone is skipped
    // by `setLabelText`.
    for (const auto* label : {&lblMessage, &lblTimeDate, &lblName, &lblNameFirstLetter}) setLabelText(*label, {});
}

} // namespace zorvane
