/*
 * Implements a single-section table that keeps cells only for rows in its visible window. Heights
 * are stored only for rows that have been measured, and offsets are computed from a base height
 * plus those rows' differences. layoutWindow drives display. It finds the window from the scroll
 * offset, recycles cells that left it, asks the data source for missing rows, measures and frames
 * them, and updates the content size. Data-change calls renumber the visible cells and stored
 * heights, then re-lay the window. Selection is tracked by index path, apart from the cells.
 */
#include "platform/ui/TableView.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ViewAnimationGroup.h"

#include <algorithm>
#include <cmath>

namespace zorvane {

TableView::TableView() { registerTableProperties(); }

TableView::TableView(Rect frame, Style style) : style_(style) {
    registerTableProperties();
    setFrame(frame);
}

void TableView::registerTableProperties() {
    registerProperty<double>("rowHeight", [this] { return rowHeight(); }, [this](double v) { setRowHeight(v); });
    registerProperty<double>("estimatedRowHeight", [this] { return estimatedRowHeight(); },
                             [this](double v) { setEstimatedRowHeight(v); });
    registerProperty<bool>("allowsSelection", [this] { return allowsSelection(); },
                           [this](bool v) { setAllowsSelection(v); });
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    // The delegate is stored here for table callbacks and also passed to the scroll view.
    delegate_ = delegate;
    ScrollView::setDelegate(std::move(delegate));
}

// Registration and the reuse pool

void TableView::registerNib(std::shared_ptr<const Nib> nib, std::string reuseIdentifier) {
    reuse_.registerNib(std::move(nib), std::move(reuseIdentifier));
}

void TableView::registerFactory(std::string reuseIdentifier, std::function<std::shared_ptr<TableViewCell>()> factory) {
    reuse_.registerFactory(std::move(reuseIdentifier), std::move(factory));
}

Result<std::shared_ptr<TableViewCell>> TableView::dequeueReusableCell(std::string_view reuseIdentifier,
                                                                      const IndexPath& indexPath) {
    auto dequeued = reuse_.dequeue(reuseIdentifier, "row " + std::to_string(indexPath.row));
    if (!dequeued) return dequeued.error();
    // Each dequeue counts as either a reuse from the pool or a fresh creation.
    ++(dequeued->reused ? counters_.cellsReused : counters_.cellsCreated);
    return std::move(dequeued->cell);
}

std::size_t TableView::reusePoolSize(std::string_view reuseIdentifier) const {
    return reuse_.pooledCount(reuseIdentifier);
}

void TableView::recycle(int row) {
    auto it = visible_.find(row);
    if (it == visible_.end()) return;
    // The cell is taken out of visible_ before the delegate is told, so a delegate that queries
    // the table no longer finds it there.
    auto cell = std::move(it->second);
    visible_.erase(it);
    if (auto d = tableDelegate()) d->didEndDisplaying(*this, *cell, IndexPath(row, 0));
    cell->removeFromSuperview();
    reuse_.recycle(std::move(cell));
}

void TableView::recycleAll() {
    // recycle erases the entry each time, so the loop always takes begin() rather than iterating
    // the map.
    while (!visible_.empty())
        recycle(visible_.begin()->first);
}

void TableView::forceReuse(const std::shared_ptr<TableViewCell>& cell) {
    if (!cell) return;
    // A visible cell goes back through the normal recycle path. Any other cell is only moved to
    // the top of its pool.
    if (auto row = indexPathForCell(*cell)) {
        recycle(row->row); // puts it on top of its pool
        return;
    }
    reuse_.moveToTop(cell);
}

// Row geometry. Heights are kept only for measured rows, so a list of any length costs nothing until its
// rows are shown; offsets add the measured rows' differences to the base height.

double TableView::baseRowHeight() const {
    // A negative rowHeight_ marks automatic heights, so the estimate serves as the base. A result
    // that is not positive becomes 1, so offsets and the divisions in rowAtOffset stay defined.
    double base = rowHeight_ >= 0 ? rowHeight_ : estimatedRowHeight_;
    return base > 0 ? base : 1;
}

double TableView::heightOfRow(int row) const {
    auto it = heights_.find(row);
    return it == heights_.end() ? baseRowHeight() : it->second;
}

double TableView::offsetOfRow(int row) const {
    double base = baseRowHeight();
    // For example, with base 44 and row 2 measured at 100, offsetOfRow(5) = 5 × 44 + 56 = 276.
    double y = row * base;
    for (const auto& [measured, height] : heights_) {
        // heights_ is ordered by row, so the loop stops at the first measured row at or after the
        // target.
        if (measured >= row) break;
        y += height - base;
    }
    return y;
}

int TableView::rowAtOffset(double y) const {
    if (rowCount_ == 0) return 0;
    double base = baseRowHeight();
    double position = 0;
    int next = 0; // the first row after the last measured one passed
    // The loop walks alternating stretches: unmeasured rows at the base height, then one measured
    // row.
    for (const auto& [measured, height] : heights_) {
        // Stored heights for rows beyond the current count are ignored.
        if (measured >= rowCount_) break;
        double plain = (measured - next) * base;
        // For example, with base 44 and row 2 at 100: y = 60 lies in the plain stretch 0…88 and
        // gives row 1; y = 150 lies in 88…188 and gives row 2; y = 200 passes both and gives 3 +
        // floor(12 / 44) = 3.
        if (y < position + plain) return next + static_cast<int>(std::floor((y - position) / base));
        position += plain;
        if (y < position + height) return measured;
        position += height;
        next = measured + 1;
    }
    int row = next + static_cast<int>(std::floor((y - position) / base));
    // The clamp covers offsets past the end and negative offsets.
    return std::clamp(row, 0, rowCount_ - 1);
}

double TableView::contentHeight() const { return offsetOfRow(rowCount_); }

Rect TableView::rectForRow(const IndexPath& indexPath) const {
    return {0, offsetOfRow(indexPath.row), bounds().width(), heightOfRow(indexPath.row)};
}

std::pair<int, int> TableView::windowRows() const {
    if (rowCount_ == 0) return {0, 0};
    double top = std::max(0.0, contentOffset().y);
    int first = std::clamp(rowAtOffset(top), 0, rowCount_ - 1);
    // In fixed mode the window is a number of rows, not a height.
    if (fixedWindowRows_ > 0) return {first, std::min(rowCount_, first + fixedWindowRows_)};
    double bottom = top + bounds().height();
    int end = first;
    // Rows are added until the bounds' bottom edge is passed. The end == first test guarantees at
    // least one row, even when the bounds have zero height.
    for (double y = offsetOfRow(first); end < rowCount_ && (y < bottom || end == first); ++end)
        y += heightOfRow(end);
    return {first, end};
}

double TableView::maxOffsetY() const {
    // In fixed mode the largest offset puts the last fixedWindowRows_ rows in the window.
    if (fixedWindowRows_ > 0) return offsetOfRow(std::max(0, rowCount_ - fixedWindowRows_));
    return std::max(0.0, contentHeight() - bounds().height());
}

double TableView::measure(TableViewCell& cell, const IndexPath& indexPath) {
    auto d = tableDelegate();
    // A delegate's height wins; without a delegate, rowHeight_ is used. A negative value from
    // either source means automatic height.
    double height = d ? d->heightForRow(*this, indexPath) : rowHeight_;
    if (height >= 0) return height;
    // Automatic: the content view's constraints at the table's width; a cell without them keeps its own
    // height (a nib's frame), and one without any height counts at the estimate.
    auto content = cell.contentView();
    // The content view gets the table's width before fitting, so constraints resolve against that
    // width.
    content->setFrame({0, 0, bounds().width(), cell.bounds().height()});
    double fitted = content->systemLayoutSizeFitting({bounds().width(), 0}).height;
    return fitted > 0 ? fitted : estimatedRowHeight_;
}

// The visible window

void TableView::layoutWindow() {
    if (layingOut_) return; // placing cells moves no offset, but a delegate may scroll from willDisplay
    layingOut_ = true;
    auto source = dataSource();
    // Building rows measures them, which can change how many fit; repeat until the window holds still.
    for (int pass = 0; pass < 8; ++pass) {
        auto [first, end] = windowRows();
        // The iterator is advanced before recycle erases its entry, so it stays valid.
        for (auto it = visible_.begin(); it != visible_.end();) {
            int row = (it++)->first;
            if (row < first || row >= end) recycle(row);
        }
        bool built = false;
        for (int row = first; row < end && source; ++row) {
            if (visible_.count(row)) continue;
            IndexPath path(row, 0);
            ++counters_.cellRequests;
            auto cell = source->cellForRow(*this, path);
            if (!cell) {
                Log::print("TableView: the data source gave no cell for row " + std::to_string(row));
                continue;
            }
            built = true;
            // The height is stored before framing, so rectForRow and later offsets use the
            // measured value.
            heights_[row] = measure(*cell, path);
            visible_[row] = cell;
            addSubview(cell);
            cell->setFrame(rectForRow(path));
            // Every cell shown is told its selection state, selected or not, so looks set there appear at once.
            cell->setSelected(selectedRow_ == path, false);
            ++counters_.willDisplayCalls;
            if (auto d = tableDelegate()) d->willDisplay(*this, *cell, path);
        }
        // A pass that builds no cell means the window is stable. The loop stops after at most 8
        // passes regardless.
        if (!built) break;
    }
    // All visible cells are reframed, because measuring a row can move the cells below it.
    placeVisibleCells();
    setContentSize({bounds().width(), contentHeight()});
    layingOut_ = false;
}

void TableView::placeVisibleCells() {
    if (visible_.empty()) return;
    double y = offsetOfRow(visible_.begin()->first);
    int row = visible_.begin()->first;
    for (const auto& [visibleRow, cell] : visible_) {
        for (; row < visibleRow; ++row)
            y += heightOfRow(row);
        double height = heightOfRow(visibleRow);
        cell->setFrame({0, y, bounds().width(), height});
        y += height;
        ++row;
    }
}

void TableView::setBounds(Rect bounds) {
    Rect old = this->bounds();
    ScrollView::setBounds(bounds);
    // Layout runs only when the bounds changed and there are rows or cells. Scrolling changes the
    // bounds origin, so it re-lays the window.
    if (old != bounds && (rowCount_ > 0 || !visible_.empty())) layoutWindow();
}

void TableView::setFrame(Rect frame) {
    Size old = bounds().size;
    ScrollView::setFrame(frame);
    // Only a size change triggers layout here, not a move of the frame.
    if (old != bounds().size && (rowCount_ > 0 || !visible_.empty())) layoutWindow();
}

void TableView::setVisibleRange(int first, int count) {
    fixedWindowRows_ = std::max(0, count);
    // The first row is clamped into range: 0 for an empty table, otherwise 0…rowCount − 1.
    first = std::clamp(first, 0, std::max(0, rowCount_ - 1));
    Rect b = bounds();
    b.origin.y = offsetOfRow(first);
    // The base-class setter is called directly so this class's override does not lay out before
    // layoutWindow runs once below.
    ScrollView::setBounds(b);
    layoutWindow();
}

// Data changes

void TableView::reloadData() {
    ++counters_.reloads;
    // Every cell returns to the pool and all measurements are dropped, since rows may now hold
    // different data.
    recycleAll();
    heights_.clear();
    auto source = dataSource();
    rowCount_ = 0;
    if (source) {
        ++counters_.rowCountRequests;
        rowCount_ = std::max(0, source->numberOfRows(*this, 0));
    }
    // The offset is pulled back only when it lies more than a screen past the largest offset; in
    // fixed mode any overshoot is pulled back.
    if (contentOffset().y > maxOffsetY() + (fixedWindowRows_ > 0 ? 0 : bounds().height())) {
        Rect b = bounds();
        b.origin.y = maxOffsetY();
        ScrollView::setBounds(b);
    }
    layoutWindow();
}

void TableView::noteRowAnimation(RowAnimation animation) {
    // Inside a suppressed animation group, the change is recorded as none.
    lastRowAnimation_ = ViewAnimationGroup::isSuppressed() ? RowAnimation::none : animation;
}

void TableView::reloadRows(const std::vector<IndexPath>& rows, RowAnimation animation) {
    counters_.reloadedRows += static_cast<int>(rows.size());
    noteRowAnimation(animation);
    for (const auto& path : rows) {
        // Dropping the height and recycling the cell makes the row be rebuilt and re-measured on
        // the next layout.
        heights_.erase(path.row);
        recycle(path.row);
    }
    layoutWindow();
}

void TableView::insertRows(const std::vector<IndexPath>& rows, RowAnimation animation) {
    noteRowAnimation(animation);
    auto sorted = rows;
    // Ascending order makes each index refer to the final numbering. For example, inserting 2 and
    // 4 into rows 0…5 leaves old row 2 at 3 and old row 3 at 5.
    std::sort(sorted.begin(), sorted.end());
    for (const auto& path : sorted) {
        auto shift = [&](auto& map) {
            // A new map is built because keys cannot change in place, and shifting upward in place
            // would collide with the next key.
            std::remove_reference_t<decltype(map)> moved;
            for (auto& [row, value] : map)
                moved.emplace(row >= path.row ? row + 1 : row, std::move(value));
            map = std::move(moved);
        };
        shift(visible_);
        shift(heights_);
    }
    if (auto source = dataSource()) {
        ++counters_.rowCountRequests;
        rowCount_ = std::max(0, source->numberOfRows(*this, 0));
    }
    layoutWindow();
}

void TableView::deleteRows(const std::vector<IndexPath>& rows, RowAnimation animation) {
    noteRowAnimation(animation);
    auto sorted = rows;
    // Descending order keeps each deletion from renumbering rows still to be deleted. For example,
    // deleting 2 and 4 removes 4 first, then 2, after which old row 3 becomes 2.
    std::sort(sorted.rbegin(), sorted.rend());
    for (const auto& path : sorted) {
        // Recycling happens before the shift, while the row still has its old number.
        recycle(path.row);
        heights_.erase(path.row);
        auto shift = [&](auto& map) {
            std::remove_reference_t<decltype(map)> moved;
            for (auto& [row, value] : map)
                moved.emplace(row > path.row ? row - 1 : row, std::move(value));
            map = std::move(moved);
        };
        shift(visible_);
        shift(heights_);
        if (selectedRow_ == path) selectedRow_.reset();
    }
    if (auto source = dataSource()) {
        ++counters_.rowCountRequests;
        rowCount_ = std::max(0, source->numberOfRows(*this, 0));
    }
    layoutWindow();
}

void TableView::scrollToRow(const IndexPath& indexPath, ScrollPosition position, bool animated) {
    ++counters_.scrolls;
    if (indexPath.row < 0 || indexPath.row >= rowCount_) return;
    double top = offsetOfRow(indexPath.row), height = heightOfRow(indexPath.row);
    // In fixed mode the window height is the row count times the base height.
    double window = fixedWindowRows_ > 0 ? fixedWindowRows_ * baseRowHeight() : bounds().height();
    double y = contentOffset().y;
    switch (position) {
    case ScrollPosition::top: y = top; break;
    case ScrollPosition::middle: y = top + height / 2 - window / 2; break;
    // For example, a row at 440 that is 44 tall in a 400-high window gives 440 + 44 − 400 = 84.
    case ScrollPosition::bottom: y = top + height - window; break;
    case ScrollPosition::none:
        // With none, the table scrolls only as far as needed to bring the whole row into view.
        if (top < y) y = top;
        else if (top + height > y + window) y = top + height - window;
        break;
    }
    y = std::clamp(y, 0.0, maxOffsetY());
    setContentOffset({contentOffset().x, y}, animated);
}

// Queries

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (const auto& [row, visible] : visible_)
        if (visible.get() == &cell) return IndexPath(row, 0);
    return std::nullopt;
}

std::shared_ptr<TableViewCell> TableView::cellForRow(const IndexPath& indexPath) const {
    // Only section 0 exists; any other section finds no cell.
    if (indexPath.section != 0) return nullptr;
    auto it = visible_.find(indexPath.row);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (const auto& [_, cell] : visible_)
        cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> rows;
    for (const auto& [row, _] : visible_)
        rows.emplace_back(row, 0);
    return rows;
}

// Selection

void TableView::selectRow(std::optional<IndexPath> indexPath, bool animated, ScrollPosition position) {
    // The old cell is deselected only when a different row is chosen and that old cell is visible.
    if (selectedRow_ && selectedRow_ != indexPath)
        if (auto old = cellForRow(*selectedRow_)) old->setSelected(false, animated);
    selectedRow_ = indexPath;
    if (!indexPath) return;
    if (auto cell = cellForRow(*indexPath)) cell->setSelected(true, animated);
    if (position != ScrollPosition::none) scrollToRow(*indexPath, position, animated);
}

void TableView::deselectRow(const IndexPath& indexPath, bool animated) {
    if (auto cell = cellForRow(indexPath)) cell->setSelected(false, animated);
    if (selectedRow_ == indexPath) selectedRow_.reset();
}

void TableView::userSelectsRow(const IndexPath& indexPath) {
    // Taps on out-of-range rows, or when selection is off, do nothing, including no delegate call.
    if (!allowsSelection_ || indexPath.row < 0 || indexPath.row >= rowCount_) return;
    auto previous = selectedRow_;
    selectRow(indexPath, false, ScrollPosition::none);
    auto d = tableDelegate();
    if (!d) return;
    // The delegate hears about the deselection of the previous row before the new selection.
    if (previous && previous != indexPath) d->didDeselectRow(*this, *previous);
    d->didSelectRow(*this, indexPath);
}

} // namespace zorvane
