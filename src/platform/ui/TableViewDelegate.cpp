/*
 * Default heightForRow: the table's rowHeight, which may be automaticDimension.
 */
#include "platform/ui/TableViewDelegate.h"

#include "platform/ui/TableView.h"

namespace zorvane {

double TableViewDelegate::heightForRow(TableView& tableView, const IndexPath&) { return tableView.rowHeight(); }

} // namespace zorvane
