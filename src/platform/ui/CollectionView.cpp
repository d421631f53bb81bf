/*
 * Keeps a map from index path to live cell for the items whose layout frames meet the bounds, and
 * rebuilds that map when the data, the layout or the bounds change. reloadData recycles every
 * visible cell, then recounts sections and items from the data source. layoutVisibleItems prepares
 * the layout, sets the content size, recycles cells that left the visible rect and asks the data
 * source for cells of newly visible items. Cells come from the reuse queue and go back to it, and
 * the counters record each reload, request, creation and reuse. No layout work happens until the
 * first reloadData sets loaded_.
 */
#include "platform/ui/CollectionView.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Nib.h"

#include <algorithm>
#include <set>

namespace zorvane {

// The default flow layout keeps layout_ non-null, and the setters below ignore null, so layout_ is
// never null.
CollectionView::CollectionView() : layout_(std::make_shared<FlowLayout>()) {}

CollectionView::CollectionView(Rect frame, std::shared_ptr<FlowLayout> layout) : CollectionView() {
    // A null layout keeps the default one made by the delegated constructor.
    if (layout) layout_ = std::move(layout);
    setFrame(frame);
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<FlowLayout> layout) {
    if (!layout) return;
    layout_ = std::move(layout);
    // Before the first reloadData nothing has been laid out, so the layout object is only swapped.
    if (loaded_) layoutVisibleItems();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) {
    // Kept here as a CollectionViewDelegate so item events need no cast; the base class gets the
    // same object as its scroll delegate.
    delegate_ = delegate;
    ScrollView::setDelegate(std::move(delegate));
}

void CollectionView::registerNib(std::shared_ptr<const Nib> nib, std::string reuseIdentifier) {
    reuse_.registerNib(std::move(nib), std::move(reuseIdentifier));
}

Result<std::shared_ptr<CollectionViewCell>> CollectionView::dequeueReusableCell(std::string_view reuseIdentifier,
                                                                                const IndexPath& indexPath) {
    // The label passed to the queue names only the item number, not the section.
    auto dequeued = reuse_.dequeue(reuseIdentifier, "item " + std::to_string(indexPath.item()));
    // An unregistered identifier returns the queue's error unchanged, and no counter moves.
    if (!dequeued) return dequeued.error();
    // Each successful dequeue raises exactly one counter, chosen by whether the queue handed back
    // a recycled cell.
    ++(dequeued->reused ? counters_.cellsReused : counters_.cellsCreated);
    return std::move(dequeued->cell);
}

int CollectionView::numberOfItems(int section) const {
    // Sections out of range, including negative ones and every section before reloadData, count as
    // 0 items.
    return section >= 0 && section < numberOfSections() ? itemCounts_[static_cast<std::size_t>(section)] : 0;
}

Size CollectionView::collectionViewContentSize() const { return layout_->collectionViewContentSize(); }

void CollectionView::reloadData() {
    ++counters_.reloads;
    loaded_ = true;
    // The post-increment moves the iterator on before recycle erases its entry. Every cell is
    // recycled before the counts change, so no cell outlives its item.
    for (auto it = visible_.begin(); it != visible_.end();)
        recycle((it++)->first);
    itemCounts_.clear();
    if (auto source = dataSource()) {
        // Negative answers clamp to 0. A source reporting -2 sections gives none; -5 items in a
        // section gives 0.
        int sections = std::max(0, source->numberOfSections(*this));
        for (int s = 0; s < sections; ++s)
            itemCounts_.push_back(std::max(0, source->numberOfItems(*this, s)));
    }
    // loaded_ is already true here, so setBounds and setFrame relayout from now on.
    layoutVisibleItems();
}

void CollectionView::prepareLayout() {
    // Gives the layout a pointer back to this view before prepare runs.
    layout_->collectionView_ = std::static_pointer_cast<CollectionView>(shared_from_this());
    layout_->prepare();
    // Taken from the freshly prepared layout, so the scroll limits match the current item counts.
    setContentSize(layout_->collectionViewContentSize());
}

void CollectionView::layoutVisibleItems() {
    // If anything in this pass leads back here, for example a bounds change from a callback, the
    // nested call returns at once and does not change visible_ mid-loop.
    if (layingOut_) return;
    layingOut_ = true;
    prepareLayout();
    auto attributes = layout_->layoutAttributesForElements(bounds());
    std::set<IndexPath> wanted;
    for (const auto& a : attributes)
        wanted.insert(a.indexPath);
    for (auto it = visible_.begin(); it != visible_.end();) {
        auto path = (it++)->first;
        // Cells that left the visible rect go back to the queue before new cells are requested, so
        // the data source can be handed those same cells.
        if (!wanted.count(path)) recycle(path);
    }
    auto source = dataSource();
    for (const auto& a : attributes) {
        auto found = visible_.find(a.indexPath);
        if (found != visible_.end()) {
            // A cell already on screen only moves. Its alpha and hidden flag stay as first set,
            // and willDisplay is not sent again.
            found->second->setFrame(a.frame);
            continue;
        }
        if (!source) continue;
        // Counted before the call, so a request that yields no cell still counts.
        ++counters_.cellRequests;
        auto cell = source->cellForItem(*this, a.indexPath);
        if (!cell) {
            Log::print("CollectionView: the data source gave no cell for item " + std::to_string(a.indexPath.item()));
            // The item stays empty and is asked for again on the next layout pass.
            continue;
        }
        // Recorded before the delegate call, so cellForItem and indexPathForCell already find the
        // cell inside willDisplay.
        visible_[a.indexPath] = cell;
        addSubview(cell);
        cell->setFrame(a.frame);
        cell->setAlpha(a.alpha);
        cell->setHidden(a.isHidden);
        if (auto d = delegate()) d->willDisplay(*this, *cell, a.indexPath);
    }
    layingOut_ = false;
}

void CollectionView::recycle(const IndexPath& indexPath) {
    auto it = visible_.find(indexPath);
    // An index path with no visible cell does nothing, so recycling twice is harmless.
    if (it == visible_.end()) return;
    auto cell = std::move(it->second);
    visible_.erase(it);
    cell->removeFromSuperview();
    reuse_.recycle(std::move(cell));
}

void CollectionView::setBounds(Rect bounds) {
    Rect old = this->bounds();
    ScrollView::setBounds(bounds);
    // Scrolling moves the bounds origin, so any change of origin or size rebuilds the visible
    // cells.
    if (loaded_ && old != bounds) layoutVisibleItems();
}

void CollectionView::setFrame(Rect frame) {
    Size old = bounds().size;
    ScrollView::setFrame(frame);
    // Moving the view without resizing it keeps the cells as they are; only a new bounds size
    // relayouts.
    if (loaded_ && old != bounds().size) layoutVisibleItems();
}

std::optional<IndexPath> CollectionView::indexPathForItem(Point point) const {
    // Asks the layout, not visible_, so items off screen are found too. The 1×1 query rect only
    // narrows the search; containment decides, and the first match wins.
    for (const auto& a : layout_->layoutAttributesForElements({point.x, point.y, 1, 1}))
        if (a.frame.contains(point)) return a.indexPath;
    return std::nullopt;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> paths;
    // visible_ is a map, so the paths come out in IndexPath order.
    for (const auto& [path, _] : visible_)
        paths.push_back(path);
    return paths;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
    std::vector<std::shared_ptr<CollectionViewCell>> cells;
    for (const auto& [_, cell] : visible_)
        cells.push_back(cell);
    return cells;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(const IndexPath& indexPath) const {
    auto it = visible_.find(indexPath);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
    // Matches by address, with a linear scan.
    for (const auto& [path, visible] : visible_)
        if (visible.get() == &cell) return path;
    return std::nullopt;
}

void CollectionView::scrollToItem(const IndexPath& indexPath, unsigned position, bool animated) {
    auto attributes = layout_->layoutAttributesForItem(indexPath);
    if (!attributes) return;
    Rect f = attributes->frame, b = bounds();
    Size content = collectionViewContentSize();
    Point offset = contentOffset();
    // Later bits override earlier ones: left|right takes right. With an item spanning x 300 to 400
    // and bounds 200 wide, centeredHorizontally gives 350 − 100 = 250.
    if (position & left) offset.x = f.minX();
    if (position & centeredHorizontally) offset.x = f.midX() - b.width() / 2;
    if (position & right) offset.x = f.maxX() - b.width();
    if (position & top) offset.y = f.minY();
    if (position & centeredVertically) offset.y = f.midY() - b.height() / 2;
    if (position & bottom) offset.y = f.maxY() - b.height();
    // The offset is clamped to the content, so with content 500 wide and bounds 200 wide the x
    // offset stays within 0 to 300. Content narrower than the bounds pins it at 0.
    offset.x = std::clamp(offset.x, 0.0, std::max(0.0, content.width - b.width()));
    offset.y = std::clamp(offset.y, 0.0, std::max(0.0, content.height - b.height()));
    setContentOffset(offset, animated);
}

void CollectionView::userSelectsItem(const IndexPath& indexPath) {
    // If the old item is off screen, there is no cell to deselect.
    if (selected_)
        if (auto old = cellForItem(*selected_)) old->setSelected(false);
    selected_ = indexPath;
    if (auto cell = cellForItem(indexPath)) cell->setSelected(true);
    // The delegate hears of every tap, even on the item already selected.
    if (auto d = delegate()) d->didSelectItem(*this, indexPath);
}

} // namespace zorvane
