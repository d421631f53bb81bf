#pragma once

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollViewDelegate.h"

namespace zorvane {

class TableView;
class TableViewCell;

// Row sizes and row events. Held weakly by the table. It is also the table's scroll delegate when set with
// `TableView::setDelegate`.
class TableViewDelegate : public ScrollViewDelegate {
  public:
    // Means "size the row from its cell's constraints" when answered by `heightForRow` or set as `rowHeight`.
    static constexpr double automaticDimension = -1;

    // The table's `rowHeight` when not overridden.
    virtual double heightForRow(TableView&, const IndexPath&);
    // A row enters the visible window (its cell is placed).
    virtual void willDisplay(TableView&, TableViewCell&, const IndexPath&) {}
    // A row leaves the visible window; its cell goes back to the reuse pool after this.
    virtual void didEndDisplaying(TableView&, TableViewCell&, const IndexPath&) {}
    virtual void didSelectRow(TableView&, const IndexPath&) {}
    virtual void didDeselectRow(TableView&, const IndexPath&) {}
};

} // namespace zorvane
