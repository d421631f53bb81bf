#pragma once

#include "cells/DocumentKind.h"
#include "platform/ui/TableViewCell.h"

#include <functional>
#include <memory>
#include <string_view>

namespace zorvane {

class ActivityIndicator;
class Button;
class ImageView;
class Label;
struct ConversationsByUUID;

// A document the customer sent: the kind's icon, the file's name, an optional caption, the time, the delivery
// image, and for a message that failed to send a failure view whose resend button hands the tap to
// `buttonPressed` (installed by whoever fills the cell).
class ConversationCellFIleForLoginUser : public TableViewCell {
    ZORVANE_OBJECT(ConversationCellFIleForLoginUser)
  public:
    static constexpr std::string_view nibName = "ConversationCellFIleForLoginUser";
    static constexpr std::string_view reuseIdentifier = "CellFIleForLoginUser";

    ConversationCellFIleForLoginUser();

    std::function<void()> buttonPressed = [] {};

    std::weak_ptr<ActivityIndicator> activityIndicator;
    std::weak_ptr<Button> buttonResend;
    std::weak_ptr<View> viewFailure;
    std::weak_ptr<View> downloaduiView;
    std::weak_ptr<ImageView> ivDownload;
    std::weak_ptr<ImageView> ivImageFIleIcon;
    std::weak_ptr<Label> lblFileName;
    std::weak_ptr<ImageView> ivFileStatus;
    std::weak_ptr<Label> lblTIme;
    std::weak_ptr<View> uiViewMain;
    std::weak_ptr<Label> labelCaption;
    std::weak_ptr<ImageView> imageFailure;

    // Shows `row` as a document of `kind`: its `content` is the file's name. The failure controls follow its
    // `isFailed`, the spinner `uploading` (a re-upload of this message runs).
    void fill(const ConversationsByUUID& row, DocumentKind kind, bool uploading = false);
    // A re-upload tap was accepted: the failure icon gives way to the spinning spinner.
    void showReuploadStarted();

    void awakeFromNib() override;
    // Calls `buttonPressed` once per tap.
    void actionResendTapped();
};

} // namespace zorvane
