#pragma once

#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string_view>

namespace zorvane {

class Label;
struct ConversationsByUUID;

// A text message of an agent, or a welcome message of the organisation: the sender's name, the text on a
// light-blue bubble, its time and a gray round avatar with the name's first letter. Also the row shown when
// there is nothing to show (`clear`).
class ConversationTableViewCellNoLoginUser : public TableViewCell {
    ZORVANE_OBJECT(ConversationTableViewCellNoLoginUser)
  public:
    static constexpr std::string_view nibName = "ConversationTableViewCellNoLoginUser";
    static constexpr std::string_view reuseIdentifier = "CellNologinUser";

    ConversationTableViewCellNoLoginUser();

    std::weak_ptr<Label> lblName;
    std::weak_ptr<Label> lblTimeDate;
    std::weak_ptr<Label> lblMessage;
    std::weak_ptr<View> uiViewMessage;
    std::weak_ptr<Label> lblNameFirstLetter;
    std::weak_ptr<View> uiViewNameFirstLetter;

    // Shows `row`. A welcome row is signed with `organizationName`, any other row with its sender; the avatar
    // shows the first letter of that name, or nothing when it is empty.
    void fill(const ConversationsByUUID& row, std::string_view organizationName);
    // Empties every text, so a reused cell shows nothing of the row it showed before.
    void clear();

    void awakeFromNib() override;
};

} // namespace zorvane
