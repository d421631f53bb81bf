/*
 * Tests BasicCell, a collection cell that holds a centred title label filling it and a 3-point
 * indicator strip along its bottom, both directly on the cell. Selecting the cell colours the
 * strip blue, and deselecting it colours the strip clear, each through a 0.3-second animation.
 * Reuse empties the title, and setting the strip up again replaces which strip selection colours.
 * The cell can also be registered with a CollectionView by class and selected through it.
 */
#include "toolkit/BasicCell.h"

#include "platform/ui/AnimationLog.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/Label.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace zorvane {
namespace {

std::shared_ptr<BasicCell> laidOutCell() {
    // The frames expected below assume this 100 × 40 cell, already laid out.
    auto cell = std::make_shared<BasicCell>(Rect{0, 0, 100, 40});
    cell->layoutIfNeeded();
    return cell;
}

TEST(BasicCellTest, ANewCellHasACentredEmptyTitleAndAnUncolouredStrip) {
    testing::TestEnvironment loop;
    auto cell = laidOutCell();
    const auto& title = cell->titleLabel();
    EXPECT_EQ(title->superview(), cell);
    EXPECT_EQ(title->frame(), (Rect{0, 0, 100, 40}));
    EXPECT_EQ(title->textAlignment(), TextAlignment::center);
    EXPECT_EQ(title->text().value_or(""), "");
    const auto& strip = cell->indicatorView();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->superview(), cell);
    // The strip is 3 points tall and sits at y 37, which is 40 − 3.
    EXPECT_EQ(strip->frame(), (Rect{0, 37, 100, 3}));
    EXPECT_EQ(strip->backgroundColor(), std::nullopt);
    EXPECT_EQ(cell->subviews().size(), 2u); // on the cell itself, no content view
}

TEST(BasicCellTest, SelectionColoursTheStripOverAThirdOfASecond) {
    testing::TestEnvironment loop;
    auto cell = laidOutCell();
    // The log is cleared so that only the three setSelected calls below are counted.
    AnimationLog::shared().clear();
    cell->setSelected(true);
    EXPECT_TRUE(cell->isSelected());
    EXPECT_EQ(cell->indicatorView()->backgroundColor(), Color::blue());
    // A second select with no change still logs an animation, making three entries for three
    // calls.
    cell->setSelected(true); // again: animated again, no visible change
    EXPECT_EQ(cell->indicatorView()->backgroundColor(), Color::blue());
    cell->setSelected(false);
    EXPECT_EQ(cell->indicatorView()->backgroundColor(), Color::clear());
    ASSERT_EQ(AnimationLog::shared().entries().size(), 3u);
    for (const auto& entry : AnimationLog::shared().entries()) {
        EXPECT_EQ(entry.kind, AnimationLog::Kind::animate);
        EXPECT_EQ(entry.duration, 0.3);
    }
    // After the animation runs out, the strip's frame is unchanged; only its colour animates.
    loop.advance(0.3);
    EXPECT_EQ(cell->indicatorView()->frame(), (Rect{0, 37, 100, 3}));
}

TEST(BasicCellTest, ReuseEmptiesTheTitleAndKeepsTheStripColour) {
    testing::TestEnvironment loop;
    auto cell = laidOutCell();
    cell->titleLabel()->setText("Topics");
    cell->setSelected(true);
    cell->prepareForReuse();
    // The title is emptied, but the cell is not deselected, so the strip stays blue.
    EXPECT_EQ(cell->titleLabel()->text(), "");
    EXPECT_EQ(cell->indicatorView()->backgroundColor(), Color::blue());
    loop.advance(BasicCell::selectionAnimationDuration);
}

TEST(BasicCellTest, ASecondStripTakesOverTheSelection) {
    testing::TestEnvironment loop;
    auto cell = laidOutCell();
    cell->setSelected(true);
    auto first = cell->indicatorView();
    // A second setup puts a new strip on the cell. The old one stays a subview and keeps its blue,
    // because selection now colours only the new strip.
    cell->setupIndicatorView();
    cell->layoutIfNeeded();
    auto second = cell->indicatorView();
    EXPECT_NE(first, second);
    EXPECT_EQ(first->superview(), cell);
    EXPECT_EQ(second->frame(), (Rect{0, 37, 100, 3}));
    cell->setSelected(false);
    EXPECT_EQ(first->backgroundColor(), Color::blue());
    EXPECT_EQ(second->backgroundColor(), Color::clear());
    loop.advance(BasicCell::selectionAnimationDuration);
}

struct OneItem : CollectionViewDataSource {
    int numberOfItems(CollectionView&, int) override { return 1; }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& view, const IndexPath& path) override {
        // The dereference relies on "basic" being registered as BasicCell before the data is
        // loaded.
        auto cell = *view.dequeueReusableCellAs<BasicCell>("basic", path);
        cell->titleLabel()->setText("One");
        return cell;
    }
};

TEST(BasicCellTest, ACollectionMakesItByClassAndSelectsIt) {
    testing::TestEnvironment loop;
    auto source = std::make_shared<OneItem>();
    auto layout = std::make_shared<FlowLayout>();
    layout->setItemSize({80, 30});
    auto collection = std::make_shared<CollectionView>(Rect{0, 0, 320, 100}, layout);
    // Registration has to come before reloadData, because the data source dequeues by this
    // identifier.
    collection->registerClass<BasicCell>("basic");
    collection->setDataSource(source);
    collection->reloadData();
    auto cell = std::dynamic_pointer_cast<BasicCell>(collection->cellForItem({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel()->text(), "One");
    // Selecting through the collection reaches the cell's selection, so the strip turns blue just
    // as with setSelected.
    collection->userSelectsItem({0, 0});
    EXPECT_EQ(cell->indicatorView()->backgroundColor(), Color::blue());
    loop.advance(BasicCell::selectionAnimationDuration);
}

} // namespace
} // namespace zorvane
