/*
 * Table cells: both constructors register reuseIdentifier, isSelected and selectionStyle as named
 * properties, the content view is built lazily on first request, and counters record each
 * awakeFromNib and prepareForReuse run so tests can check how the reuse pool handles a cell. The
 * cell finds its table by casting its superview.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ui/TableView.h"

namespace zorvane {

TableViewCell::TableViewCell() { registerCellProperties(); }

TableViewCell::TableViewCell(Style style, std::string reuseIdentifier)
    : style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    registerCellProperties();
}

void TableViewCell::registerCellProperties() {
    registerProperty<std::string>("reuseIdentifier", [this] { return reuseIdentifier(); },
                                  [this](std::string v) { setReuseIdentifier(std::move(v)); });
    // The property setter goes through setSelected with animated false, so a subclass override of
    // setSelected also runs when the property is set by name.
    registerProperty<bool>("isSelected", [this] { return isSelected(); }, [this](bool v) { setSelected(v, false); });
    registerProperty<SelectionStyle>("selectionStyle", [this] { return selectionStyle(); },
                                     [this](SelectionStyle v) { setSelectionStyle(v); });
}

std::shared_ptr<View> TableViewCell::contentView() {
    if (!contentView_) {
        // Not in the constructor: a subview needs this cell's shared owner to link back to it.
        contentView_ = std::make_shared<View>(Rect{{0, 0}, bounds().size});
        contentView_->setAutoresizingMask(flexibleWidth | flexibleHeight);
        addSubview(contentView_);
    }
    return contentView_;
}

void TableViewCell::setSelected(bool selected, bool) { selected_ = selected; }

void TableViewCell::setHighlighted(bool highlighted, bool) { highlighted_ = highlighted; }

// Selection, selection style and content stay as they were; a subclass that needs more reset
// overrides this and calls the base.
void TableViewCell::prepareForReuse() {
    ++reuseCount_;
    highlighted_ = false;
}

void TableViewCell::awakeFromNib() { ++awakeCount_; }

std::shared_ptr<TableView> TableViewCell::tableView() const {
    // Null when the cell has no superview or its superview is not a TableView.
    return std::dynamic_pointer_cast<TableView>(superview());
}

} // namespace zorvane
