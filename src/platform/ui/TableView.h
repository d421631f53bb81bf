#pragma once

#include "platform/foundation/Result.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/CellReuseQueue.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace zorvane {

class Nib;

// A vertical list of rows in one section. Cells exist only for the rows in the visible window: a reload, a
// scroll or a row change asks the data source for those rows and no others, so its cost follows what is on
// screen, not the length of the list. Rows never built are counted at `estimatedRowHeight` (or a fixed
// `rowHeight`); a built row keeps the height it was measured at until it is reloaded.
//
// The visible window is the rows under the bounds (content offset and height), or, after
// `setVisibleRange`, a fixed number of rows from the one at the content offset.
//
// Cells are recycled per reuse identifier: a cell leaving the window goes to the pool and comes back from
// `dequeueReusableCell` after `prepareForReuse()`, with everything else it had. Dequeuing an identifier
// nobody registered is a hard error: the Result carries it (and it is logged), so `.value()` asserts.
//
// Everything happens at once on the calling thread (no deferred layout pass): after `reloadData` the
// visible cells are there to read.
class TableView : public ScrollView {
    ZORVANE_OBJECT(TableView)
  public:
    enum class Style { plain, grouped };
    enum class RowAnimation { none, automatic, fade, top, bottom };
    enum class ScrollPosition { none, top, middle, bottom };
    static constexpr double automaticDimension = TableViewDelegate::automaticDimension;
    static constexpr double defaultEstimatedRowHeight = 44;

    // What the table did, for tests and the benchmark.
    struct Counters {
        int reloads = 0;           // reloadData
        int reloadedRows = 0;      // rows passed to reloadRows
        int scrolls = 0;           // scrollToRow
        int rowCountRequests = 0;  // numberOfRows asked of the data source
        int cellRequests = 0;      // cellForRow asked of the data source
        int cellsCreated = 0;      // dequeues that made a new cell
        int cellsReused = 0;       // dequeues that recycled one
        int willDisplayCalls = 0;
    };

    TableView();
    explicit TableView(Rect frame, Style style = Style::plain);

    Style style() const { return style_; }

    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return delegate_.lock(); }
    // Also the scroll delegate.
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    // `automaticDimension` (the default) sizes rows from their cells' constraints.
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height) { rowHeight_ = height; }
    double estimatedRowHeight() const { return estimatedRowHeight_; }
    void setEstimatedRowHeight(double height) { estimatedRowHeight_ = height; }
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }

    // Cells for `reuseIdentifier` come from the nib's first top-level table cell (its `awakeFromNib` runs once,
    // when it is made). A later registration of the same identifier replaces the earlier one.
    void registerNib(std::shared_ptr<const Nib> nib, std::string reuseIdentifier);
    // Cells for `reuseIdentifier` are made as `Cell(Style::basic, reuseIdentifier)`, or `Cell()` when it has no
    // such constructor; no `awakeFromNib`.
    template <class Cell> void registerClass(std::string reuseIdentifier) {
        static_assert(std::is_base_of_v<TableViewCell, Cell>);
        registerFactory(reuseIdentifier, [reuseIdentifier]() -> std::shared_ptr<TableViewCell> {
            if constexpr (std::is_constructible_v<Cell, TableViewCell::Style, std::string>)
                return std::make_shared<Cell>(TableViewCell::Style::basic, reuseIdentifier);
            else
                return std::make_shared<Cell>();
        });
    }

    // A recycled cell (after `prepareForReuse`) or a new one; an error for an unregistered identifier or a
    // nib that does not load.
    Result<std::shared_ptr<TableViewCell>> dequeueReusableCell(std::string_view reuseIdentifier,
                                                               const IndexPath& indexPath);
    // The same, as the cell class registered for it (an error when the cell is of another class).
    template <class Cell>
    Result<std::shared_ptr<Cell>> dequeueReusableCellAs(std::string_view reuseIdentifier, const IndexPath& indexPath) {
        return reuse_.template as<Cell>(dequeueReusableCell(reuseIdentifier, indexPath), reuseIdentifier);
    }

    // Asks the data source for the row count and the visible rows' cells. The selection stays.
    void reloadData();
    // Rebuilds the cells of the visible ones among `rows` (the others are re-measured when they are shown).
    void reloadRows(const std::vector<IndexPath>& rows, RowAnimation animation);
    // The data source already holds the new rows / no longer holds the deleted ones.
    void insertRows(const std::vector<IndexPath>& rows, RowAnimation animation);
    void deleteRows(const std::vector<IndexPath>& rows, RowAnimation animation);
    // The animation the last row change ran with: `none` inside `performWithoutAnimation`.
    std::optional<RowAnimation> lastRowAnimation() const { return lastRowAnimation_; }

    void scrollToRow(const IndexPath& indexPath, ScrollPosition position, bool animated);

    int numberOfSections() const { return 1; }
    int numberOfRows(int section = 0) const { return section == 0 ? rowCount_ : 0; }
    // The row in content coordinates, with its measured or estimated height.
    Rect rectForRow(const IndexPath& indexPath) const;
    // The row shown by `cell`; none for a cell not in the visible window.
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    // The visible cell of the row; null outside the visible window.
    std::shared_ptr<TableViewCell> cellForRow(const IndexPath& indexPath) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;

    // Selection: `selectRow` is the program's (no delegate call), `userSelectsRow` a person's tap.
    std::optional<IndexPath> indexPathForSelectedRow() const { return selectedRow_; }
    void selectRow(std::optional<IndexPath> indexPath, bool animated, ScrollPosition position);
    void deselectRow(const IndexPath& indexPath, bool animated);
    void userSelectsRow(const IndexPath& indexPath);

    // Headless
    const Counters& counters() const { return counters_; }
    void resetCounters() { counters_ = {}; }
    // Shows `count` rows from `first` on (scrolling there), whatever their heights; scrolling then moves this
    // window of `count` rows. A count of 0 goes back to the rows under the bounds.
    void setVisibleRange(int first, int count);
    // Takes `cell` out of the visible window (if it is there) into the pool, so that the next dequeue of its
    // identifier returns it.
    void forceReuse(const std::shared_ptr<TableViewCell>& cell);
    std::size_t reusePoolSize(std::string_view reuseIdentifier) const;

    void setBounds(Rect bounds) override;
    void setFrame(Rect frame) override;

  private:

    void registerFactory(std::string reuseIdentifier, std::function<std::shared_ptr<TableViewCell>()> factory);
    void registerTableProperties();
    double baseRowHeight() const;
    double heightOfRow(int row) const;
    double offsetOfRow(int row) const;
    int rowAtOffset(double y) const;
    double contentHeight() const;
    std::pair<int, int> windowRows() const;
    double maxOffsetY() const;
    double measure(TableViewCell& cell, const IndexPath& indexPath);
    void layoutWindow();
    void placeVisibleCells();
    void recycle(int row);
    void recycleAll();
    void noteRowAnimation(RowAnimation animation);

    Style style_ = Style::plain;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = automaticDimension;
    double estimatedRowHeight_ = defaultEstimatedRowHeight;
    bool allowsSelection_ = true;
    CellReuseQueue<TableViewCell> reuse_{"TableView", "table cell"};
    std::map<int, std::shared_ptr<TableViewCell>> visible_;
    std::map<int, double> heights_; // measured rows only
    int rowCount_ = 0;
    int fixedWindowRows_ = 0;
    bool layingOut_ = false;
    std::optional<IndexPath> selectedRow_;
    std::optional<RowAnimation> lastRowAnimation_;
    Counters counters_;
};

} // namespace zorvane
