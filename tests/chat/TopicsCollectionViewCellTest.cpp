/*
 * Loads the TopicsCollectionViewCell nib, fills a collection view with two topic chips through a
 * small data source, and checks each chip's text, view tree, look and padding. A fixed-width text
 * measurer is installed so label widths are predictable, and the previous measurer is put back at
 * the end.
 */
#include "chat/ChatInterfaceFiles.h"
#include "chat/TopicsCollectionViewCell.h"
#include "platform/runloop/ScopedManualMainLoop.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/FixedWidthTextMeasurer.h"
#include "platform/ui/FlowLayout.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Nib.h"
#include "toolkit/ColorPalette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane {
namespace {

// Fills the chips the way the topics menu does: the topic's name in `lblTopicName`.
class Topics : public CollectionViewDataSource {
  public:
    explicit Topics(std::vector<std::string> names) : names(std::move(names)) {}
    int numberOfItems(CollectionView&, int) override { return static_cast<int>(names.size()); }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& view, const IndexPath& path) override {
        // Dequeues by the identifier registered with the nib; if no cell comes back, the data
        // source returns nullptr instead of a cell.
        auto cell = view.dequeueReusableCellAs<TopicsCollectionViewCell>("TopicsCollectionViewCell", path);
        if (!cell) return nullptr;
        (*cell)->lblTopicName.lock()->setText(names[static_cast<std::size_t>(path.item())]);
        return *cell;
    }
    std::vector<std::string> names;
};

TEST(TopicsCollectionViewCellTest, ShowsTheTopicsNameOnARoundedLightBlueChip) {
    ScopedManualMainLoop env;
    // install returns the measurer it replaces, which is kept here so the end of the test can
    // restore it.
    auto previous = TextMeasurer::install(std::make_shared<FixedWidthTextMeasurer>());
    auto nib = loadChatNib(TopicsCollectionViewCell::nibName);
    ASSERT_TRUE(nib);

    auto collection = std::make_shared<CollectionView>(Rect{0, 0, 375, 200}, std::make_shared<FlowLayout>());
    auto topics = std::make_shared<Topics>(std::vector<std::string>{"Tax filing", "Refund status"});
    collection->registerNib(nib, "TopicsCollectionViewCell");
    collection->setDataSource(topics);
    collection->reloadData();

    for (int item = 0; item < 2; ++item) {
        SCOPED_TRACE(item);
        auto cell = std::dynamic_pointer_cast<TopicsCollectionViewCell>(collection->cellForItem({item, 0}));
        ASSERT_TRUE(cell);
        // awakeFromNib runs once for each dequeued cell, although both cells come from the same
        // registered nib.
        EXPECT_EQ(cell->awakeFromNibCount(), 1);
        auto name = cell->lblTopicName.lock();
        auto chip = cell->uiCvMain.lock();
        ASSERT_TRUE(name && chip);
        EXPECT_EQ(name->text(), topics->names[static_cast<std::size_t>(item)]);
        EXPECT_FALSE(name->isHidden());
        EXPECT_EQ(name->superview(), chip);
        EXPECT_EQ(chip->superview(), cell->contentView());

        EXPECT_TRUE(chip->clipsToBounds());
        EXPECT_EQ(chip->layer().cornerRadius(), 10);
        EXPECT_EQ(chip->layer().maskedCorners(), Layer::allCorners);
        EXPECT_EQ(chip->backgroundColor(), ColorPalette::bgMessage());

        // A chip as wide as its name plus 30 keeps the name 15 points from either side.
        name->sizeToFit();
        // The label is first sized to its text; the cell is then made 30 wider and laid out, and
        // the label must land at x 15 with its own width and the full 30 height.
        const double width = name->frame().width();
        cell->setFrame({0, 0, width + 30, 30});
        cell->layoutIfNeeded();
        EXPECT_EQ(name->frame(), (Rect{15, 0, width, 30}));
    }
    TextMeasurer::install(previous);
}

} // namespace
} // namespace zorvane
