#pragma once

#include "cells/MessagePicture.h"

#include <memory>
#include <string_view>

namespace zorvane {

class ImageView;
class Label;
struct ConversationsByUUID;

// An image an agent sent: the picture in a light-blue rounded container, an optional caption and the time.
class ConversationCellImageNoLoginUser : public MessagePictureCell {
    ZORVANE_OBJECT(ConversationCellImageNoLoginUser)
  public:
    static constexpr std::string_view nibName = "ConversationCellImageNoLoginUser";
    static constexpr std::string_view reuseIdentifier = "cellForImageNonLogin";

    ConversationCellImageNoLoginUser();

    std::weak_ptr<Label> labelCaption;
    std::weak_ptr<View> uiViewMainImage;
    std::weak_ptr<ImageView> ivImageView;
    std::weak_ptr<Label> lbl_time;
    std::weak_ptr<View> downloaduiView;
    std::weak_ptr<ImageView> ivDownload;

    void fill(const ConversationsByUUID& row);

    // The container's look is given again each time the selection changes.
    void setSelected(bool selected, bool animated) override;
};

} // namespace zorvane
