#pragma once

#include "cells/DocumentKind.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string_view>

namespace zorvane {

class ImageView;
class Label;
struct ConversationsByUUID;

// A document an agent sent: the kind's icon, the file's name, an optional caption and the time on a
// light-blue rounded bubble.
class ConversationCellFileNonLoginUser : public TableViewCell {
    ZORVANE_OBJECT(ConversationCellFileNonLoginUser)
  public:
    static constexpr std::string_view nibName = "ConversationCellFileNonLoginUser";
    static constexpr std::string_view reuseIdentifier = "CellForginUserFileNonLoginUser";

    ConversationCellFileNonLoginUser();

    std::weak_ptr<View> downloaduiView;
    std::weak_ptr<ImageView> ivDownload;
    std::weak_ptr<View> uiViewMain;
    std::weak_ptr<Label> lblTime;
    std::weak_ptr<ImageView> ivImageIcon;
    std::weak_ptr<Label> lblFileName;
    std::weak_ptr<Label> labelCaption;

    // Shows `row` as a document of `kind`: its `content` is the file's name.
    void fill(const ConversationsByUUID& row, DocumentKind kind);

    void awakeFromNib() override;
};

} // namespace zorvane
