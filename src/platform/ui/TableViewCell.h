#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace zorvane {

class TableView;

// One row of a table. The table places it as its own subview (the cell's superview is the table) and reuses
// it by `reuseIdentifier`; a reused cell keeps every state it had, except what `prepareForReuse` resets.
// Row content goes in `contentView`, which fills the cell; its transform is the cell's own to set (a flipped
// table flips its cells' content views back), never combined with the table's.
class TableViewCell : public View {
    ZORVANE_OBJECT(TableViewCell)
  public:
    enum class Style { basic, value1, value2, subtitle };
    enum class SelectionStyle { none, blue, gray, standard };

    TableViewCell();
    TableViewCell(Style style, std::string reuseIdentifier);

    Style style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }

    // Made on first use, filling the cell and following its size.
    std::shared_ptr<View> contentView();

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated);
    SelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(SelectionStyle style) { selectionStyle_ = style; }

    // Called by the table before a recycled cell is handed out again. The default clears highlighting only.
    virtual void prepareForReuse();

    // The table showing this cell, if any.
    std::shared_ptr<TableView> tableView() const;

    // How often `awakeFromNib` / `prepareForReuse` ran on this cell (tests of the reuse pool).
    int awakeFromNibCount() const { return awakeCount_; }
    int prepareForReuseCount() const { return reuseCount_; }

    // Subclasses overriding these call the base.
    void awakeFromNib() override;

  private:
    friend class TableView;
    void registerCellProperties();

    Style style_ = Style::basic;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    bool selected_ = false;
    bool highlighted_ = false;
    SelectionStyle selectionStyle_ = SelectionStyle::standard;
    int awakeCount_ = 0;
    int reuseCount_ = 0;
};

} // namespace zorvane
