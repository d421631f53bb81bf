#pragma once

#include "platform/ui/IndexPath.h"

#include <memory>

namespace zorvane {

class TableView;
class TableViewCell;

// What a table shows. Held weakly by the table; asked only for the rows in its visible window.
class TableViewDataSource {
  public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView&, int section) = 0;
    // Usually `tableView.dequeueReusableCell(identifier, indexPath)`, filled in for the row. Null leaves the row
    // empty (and is logged).
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath&) = 0;
};

} // namespace zorvane
