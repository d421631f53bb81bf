#include "cells/ConversationLoginUserTableViewCell.h"

#include "cells/MessageCellParts.h"
#include "cells/MessageCellTexts.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "records/ConversationsByUUID.h"

namespace zorvane {

ConversationLoginUserTableViewCell::ConversationLoginUserTableViewCell() {
    registerOutlet("ivStatus", ivStatus);
    registerOutlet("lblTimeDate", lblTimeDate);
    registerOutlet("lblMessage", lblMessage);
    registerOutlet("uiViewMessage", uiViewMessage);
    registerOutlet("viewFailure", viewFailure);
    registerOutlet("imageFailure", imageFailure);
    registerOutlet("buttonResend", buttonResend);
    registerAction("actionResendTapped", [this](UIObject&) { actionResendTapped(); });
}

void ConversationLoginUserTableViewCell::actionResendTapped() {
    // A copy: the closure may install another one while it runs.
    auto pressed = buttonPressed;
    if (pressed) pressed();
}

void ConversationLoginUserTableViewCell::showReuploadStarted() {
    UploadControls{viewFailure.lock(), imageFailure.lock(), nullptr}.show(false, false);
}

void ConversationLoginUserTableViewCell::awakeFromNib() {
    TableViewCell::awakeFromNib();
    auto bubble = uiViewMessage.lock();
    if (!bubble) return;
    bubble->setClipsToBounds(true);
    bubble->layer().setCornerRadius(5.0);
    // Rounded at the bottom as the customer sees it (maximum y in the cell's own, upright coordinates).
    bubble->layer().setMaskedCorners(Layer::minXMaxYCorner | Layer::maxXMaxYCorner);
    bubble->setBackgroundColor(Color::white());
    setCardView(*bubble);
}

void ConversationLoginUserTableViewCell::setCardView(View& view) {
    view.layer().setMasksToBounds(false);
    view.layer().setShadowOffset({0, 0});
    view.layer().setShadowRadius(0.7);
    view.layer().setShadowOpacity(0.3f);
}

void ConversationLoginUserTableViewCell::fill(const ConversationsByUUID& row, bool offersResend) {
    setLabelText(lblMessage, row.content.value_or(std::string()));
    setLabelText(lblTimeDate, messageTimeText(row));
    setImageNamed(ivStatus, deliveryStatusImageName(row));
    // A text is sent again at once: there is no upload to wait for, so no spinner.
    UploadControls{viewFailure.lock(), imageFailure.lock(), nullptr}.show(row.isFailed.value_or(false), false);
    if (auto resend = buttonResend.lock()) resend->setHidden(!offersResend);
}

} // namespace zorvane
