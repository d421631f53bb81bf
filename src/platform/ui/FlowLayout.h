#pragma once

#include "platform/ui/CollectionViewLayoutAttributes.h"
#include "platform/ui/EdgeInsets.h"
#include "platform/ui/Size.h"
#include "platform/ui/UIObject.h"

#include <memory>
#include <optional>
#include <vector>

namespace zorvane {

class CollectionView;

// Lines items up in lines that wrap: for vertical scrolling, rows left to right that wrap downwards; for
// horizontal scrolling, columns top to bottom that wrap rightwards. Items in a line are packed at the
// minimum interitem spacing (not spread to fill the line) and centred across it; lines are
// `minimumLineSpacing` apart; each section sits inside its insets, sections follow one another along the
// scroll axis. In a right-to-left application (`Application::userInterfaceLayoutDirection`) everything is
// mirrored horizontally.
//
// Sizes, spacings and insets come from the collection's flow delegate when it has one, else from here.
class FlowLayout : public UIObject {
    ZORVANE_OBJECT(FlowLayout)
  public:
    enum class ScrollDirection { vertical, horizontal };

    FlowLayout();

    ScrollDirection scrollDirection() const { return scrollDirection_; }
    void setScrollDirection(ScrollDirection direction) { scrollDirection_ = direction; }
    Size itemSize() const { return itemSize_; }
    void setItemSize(Size size) { itemSize_ = size; }
    double minimumLineSpacing() const { return lineSpacing_; }
    void setMinimumLineSpacing(double spacing) { lineSpacing_ = spacing; }
    double minimumInteritemSpacing() const { return interitemSpacing_; }
    void setMinimumInteritemSpacing(double spacing) { interitemSpacing_ = spacing; }
    EdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(EdgeInsets insets) { sectionInset_ = insets; }

    // The collection this layout places items for (set by the collection).
    std::shared_ptr<CollectionView> collectionView() const { return collectionView_.lock(); }

    // Recomputes every item's frame from the collection's bounds, item counts and flow delegate.
    virtual void prepare();
    // Copies of the attributes of the items whose frames meet `rect`, in item order. Subclasses adjust the
    // frames of what the base returns.
    virtual std::vector<CollectionViewLayoutAttributes> layoutAttributesForElements(Rect rect) const;
    virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForItem(const IndexPath& indexPath) const;
    virtual Size collectionViewContentSize() const { return contentSize_; }

  private:
    friend class CollectionView;

    ScrollDirection scrollDirection_ = ScrollDirection::vertical;
    Size itemSize_{50, 50};
    double lineSpacing_ = 10;
    double interitemSpacing_ = 10;
    EdgeInsets sectionInset_;
    std::weak_ptr<CollectionView> collectionView_;
    std::vector<CollectionViewLayoutAttributes> attributes_;
    Size contentSize_;
};

} // namespace zorvane
