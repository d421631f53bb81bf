#pragma once

#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string_view>

namespace zorvane {

class ImageView;
class Label;
struct ConversationsByUUID;

// A text message the customer wrote: the text on a white bubble with a soft shadow, its time and its delivery
// image. Laid out by the nib of the same name in the library's bundle.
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

    // Shows `row`: its text (empty when absent), its local time and its delivery image.
    void fill(const ConversationsByUUID& row);

    void awakeFromNib() override;
    // A soft, even shadow on every side of `view`, which is not clipped.
    void setCardView(View& view);
};

} // namespace zorvane
