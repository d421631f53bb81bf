#pragma once

#include "platform/ui/TableViewCell.h"

#include <functional>
#include <memory>
#include <string_view>

namespace zorvane {

class Button;
class ImageView;
class Label;
struct ConversationsByUUID;

// A text message the customer wrote: the text on a white bubble with a soft shadow, its time and its delivery
// image, and for a text that failed to send the failure view whose resend button hands the tap to
// `buttonPressed` (installed by whoever fills the cell). Laid out by the nib of the same name in the
// library's bundle.
class ConversationLoginUserTableViewCell : public TableViewCell {
    ZORVANE_OBJECT(ConversationLoginUserTableViewCell)
  public:
    static constexpr std::string_view nibName = "ConversationLoginUserTableViewCell";
    static constexpr std::string_view reuseIdentifier = "cellForLoginUser";

    ConversationLoginUserTableViewCell();

    std::weak_ptr<ImageView> ivStatus;
    std::weak_ptr<Label> lblTimeDate;
    std::weak_ptr<Label> lblMessage;
    std::weak_ptr<View> uiViewMessage;
    std::weak_ptr<View> viewFailure;
    std::weak_ptr<ImageView> imageFailure;
    std::weak_ptr<Button> buttonResend;

    std::function<void()> buttonPressed = [] {};

    // Shows `row`: its text (empty when absent), its local time, its delivery image, and the failure view
    // exactly when it failed, with its resend button unless sending it again cannot help.
    void fill(const ConversationsByUUID& row, bool offersResend = true);
    // A resend tap was accepted: the failure view goes until the row is drawn again.
    void showReuploadStarted();
    // Calls `buttonPressed` once per tap.
    void actionResendTapped();

    void awakeFromNib() override;
    // A soft, even shadow on every side of `view`, which is not clipped.
    void setCardView(View& view);
};

} // namespace zorvane
