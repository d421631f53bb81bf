#pragma once

#include "cells/MessagePicture.h"

#include <functional>
#include <memory>
#include <string_view>

namespace zorvane {

class ActivityIndicator;
class Button;
class ImageView;
class Label;
class StackView;
struct ConversationsByUUID;

// An image the customer sent: the picture in a light-blue rounded container, an optional caption, the time,
// the delivery image, and for a message that failed to send a failure view whose button hands the tap to
// `buttonPressed` (installed by whoever fills the cell).
class ConversationCellImageLoginUser : public MessagePictureCell {
    ZORVANE_OBJECT(ConversationCellImageLoginUser)
  public:
    static constexpr std::string_view nibName = "ConversationCellImageLoginUser";
    static constexpr std::string_view reuseIdentifier = "CellImageLoginUser";

    ConversationCellImageLoginUser();

    std::function<void()> buttonPressed = [] {};

    std::weak_ptr<StackView> failureStack;
    std::weak_ptr<ActivityIndicator> activityIndicator;
    std::weak_ptr<Button> buttonReupload;
    std::weak_ptr<Label> labelFailedToSend;
    std::weak_ptr<ImageView> imageRefresh;
    std::weak_ptr<View> viewFailure;
    std::weak_ptr<StackView> stackViewFailure;
    std::weak_ptr<Label> labelImageCaption;
    std::weak_ptr<View> downloaduiView;
    std::weak_ptr<ImageView> ivDownload;
    std::weak_ptr<View> uiViewMain;
    std::weak_ptr<ImageView> imgageStatus;
    std::weak_ptr<Label> lblTime;
    std::weak_ptr<ImageView> ivImage;

    // Shows `row`, the failure controls by its `isFailed` and the spinner while `uploading` (a re-upload of this
    // message runs).
    void fill(const ConversationsByUUID& row, bool uploading = false);
    // A re-upload tap was accepted: the failure mark gives way to the spinning spinner.
    void showReuploadStarted();

    void awakeFromNib() override;
    // Calls `buttonPressed` once per tap.
    void actionReuploadImageToSend();
};

} // namespace zorvane
