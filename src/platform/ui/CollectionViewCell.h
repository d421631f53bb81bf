#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace zorvane {

// One item of a collection; reused by `reuseIdentifier` like a table cell, with its content in `contentView`.
class CollectionViewCell : public View {
    ZORVANE_OBJECT(CollectionViewCell)
  public:
    CollectionViewCell();

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
    // Made on first use, filling the cell.
    std::shared_ptr<View> contentView();

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

    // Subclasses overriding these call the base.
    virtual void prepareForReuse();
    void awakeFromNib() override { ++awakeCount_; }
    int awakeFromNibCount() const { return awakeCount_; }
    int prepareForReuseCount() const { return reuseCount_; }

  private:
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    bool selected_ = false;
    bool highlighted_ = false;
    int awakeCount_ = 0;
    int reuseCount_ = 0;
};

} // namespace zorvane
