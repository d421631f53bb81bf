#pragma once

#include "platform/foundation/Result.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegate.h"
#include "platform/ui/FlowLayout.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/CellReuseQueue.h"
#include "platform/ui/ScrollView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace zorvane {

class Nib;

// Items placed by a flow layout. Cells exist only for the items whose frames meet the bounds (the visible
// rect); scrolling builds the items entering it (with `willDisplay`) and recycles those leaving. Reuse and
// dequeuing work as in `TableView`: an unregistered identifier is an error in the Result, and logged.
// Everything happens at once on the calling thread.
class CollectionView : public ScrollView {
    ZORVANE_OBJECT(CollectionView)
  public:
    enum ScrollPosition : unsigned {
        none = 0,
        top = 1 << 0,
        centeredVertically = 1 << 1,
        bottom = 1 << 2,
        left = 1 << 3,
        centeredHorizontally = 1 << 4,
        right = 1 << 5,
    };

    struct Counters {
        int reloads = 0;
        int cellRequests = 0;
        int cellsCreated = 0;
        int cellsReused = 0;
    };

    CollectionView();
    CollectionView(Rect frame, std::shared_ptr<FlowLayout> layout);

    std::shared_ptr<FlowLayout> collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<FlowLayout> layout);

    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    std::shared_ptr<CollectionViewDelegate> delegate() const { return delegate_.lock(); }
    // Also the scroll delegate; a `CollectionViewDelegateFlowLayout` also sizes the items.
    void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate);

    void registerNib(std::shared_ptr<const Nib> nib, std::string reuseIdentifier);
    template <class Cell> void registerClass(std::string reuseIdentifier) {
        static_assert(std::is_base_of_v<CollectionViewCell, Cell>);
        reuse_.registerFactory(std::move(reuseIdentifier),
                               [] { return std::static_pointer_cast<CollectionViewCell>(std::make_shared<Cell>()); });
    }
    Result<std::shared_ptr<CollectionViewCell>> dequeueReusableCell(std::string_view reuseIdentifier,
                                                                    const IndexPath& indexPath);
    template <class Cell>
    Result<std::shared_ptr<Cell>> dequeueReusableCellAs(std::string_view reuseIdentifier, const IndexPath& indexPath) {
        return reuse_.template as<Cell>(dequeueReusableCell(reuseIdentifier, indexPath), reuseIdentifier);
    }

    // Counts the items again, lays them out and builds the visible ones.
    void reloadData();
    int numberOfSections() const { return static_cast<int>(itemCounts_.size()); }
    int numberOfItems(int section) const;
    Size collectionViewContentSize() const;

    // The item under `point` (content coordinates).
    std::optional<IndexPath> indexPathForItem(Point point) const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
    std::shared_ptr<CollectionViewCell> cellForItem(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
    void scrollToItem(const IndexPath& indexPath, unsigned position, bool animated);

    // A person taps the item: it becomes the selected one and the delegate hears of it.
    void userSelectsItem(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForSelectedItem() const { return selected_; }

    const Counters& counters() const { return counters_; }
    void resetCounters() { counters_ = {}; }

    void setBounds(Rect bounds) override;
    void setFrame(Rect frame) override;

  private:
    void prepareLayout();
    void layoutVisibleItems();
    void recycle(const IndexPath& indexPath);

    std::shared_ptr<FlowLayout> layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    CellReuseQueue<CollectionViewCell> reuse_{"CollectionView", "collection cell"};
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visible_;
    std::vector<int> itemCounts_;
    std::optional<IndexPath> selected_;
    bool loaded_ = false;
    bool layingOut_ = false;
    Counters counters_;
};

} // namespace zorvane
