/*
 * Tests a table view that builds cells only for the rows inside its visible window, recycles them
 * by reuse identifier, and places rows by fixed, estimated or constraint-measured heights. Fixture
 * builds a 320-wide table of 50-point rows, flipped vertically, with Messages as both data source
 * and delegate. Messages records which rows were requested and displayed, and the text each
 * dequeued cell still carried. The tests check request and creation counters across reloads, reuse
 * keeping cell state, scrolling and clamping, fixed visible ranges and row reloads, automatic
 * heights, and the error for an unregistered identifier.
 */
#include "platform/foundation/Log.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TableView.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane {
namespace {

class MessageCell : public TableViewCell {
    ZORVANE_OBJECT(MessageCell)
  public:
    using TableViewCell::TableViewCell;
    std::string text; // state a screen sets; reuse must keep it until the screen sets it again
};

// Rows "message N"; records which rows it was asked for and what the delegate heard.
class Messages : public TableViewDataSource, public TableViewDelegate {
  public:
    explicit Messages(int count) : count(count) {}
    int numberOfRows(TableView&, int) override { return count; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        asked.push_back(path.row);
        // Dequeuing returns an expected-like result; on failure the row gets no cell.
        auto cell = table.dequeueReusableCellAs<MessageCell>("MessageCell", path);
        if (!cell) return nullptr;
        // The old text is saved before it is overwritten, so a test can see what the recycled cell
        // kept.
        previousText.push_back((*cell)->text);
        (*cell)->text = "message " + std::to_string(path.row);
        (*cell)->contentView()->setTransform(AffineTransform::scale(1, -1)); // flipped back in a flipped table
        return *cell;
    }
    double heightForRow(TableView&, const IndexPath&) override { return 50; }
    void willDisplay(TableView&, TableViewCell&, const IndexPath& path) override { displayed.push_back(path.row); }

    int count;
    std::vector<int> asked;
    std::vector<int> displayed;
    std::vector<std::string> previousText;
};

struct Fixture {
    testing::TestEnvironment env;
    std::shared_ptr<Messages> messages;
    std::shared_ptr<TableView> table;

    explicit Fixture(int rows, double height = 500) : messages(std::make_shared<Messages>(rows)) {
        table = std::make_shared<TableView>(Rect{0, 0, 320, height});
        // The identifier must be registered before the first reload, since cellForRow dequeues
        // under it.
        table->registerClass<MessageCell>("MessageCell");
        table->setRowHeight(50); // unbuilt rows count at this height too
        table->setDataSource(messages);
        table->setDelegate(messages);
        table->setTransform(AffineTransform::scale(1, -1)); // newest message at the bottom
        table->reloadData();
    }
};

TEST(TableViewTest, ReloadAsksOnlyForTheVisibleRows) {
    for (int rows : {3, 1000, 100000}) {
        Fixture f(rows);
        int visible = std::min(rows, 10); // 500 points of 50-point rows
        // 500 points of 50-point rows is 10 rows; with 3 rows only 3 are requested.
        EXPECT_EQ(f.table->counters().cellRequests, visible) << rows;
        f.table->reloadData();
        // A second reload requests every visible row again, but dequeues the existing cells
        // instead of creating new ones.
        EXPECT_EQ(f.table->counters().cellRequests, 2 * visible) << rows;
        EXPECT_EQ(f.table->counters().cellsCreated, visible) << rows; // the second reload recycled them all
        EXPECT_EQ(f.table->visibleCells().size(), static_cast<std::size_t>(visible));
        // The content height covers every row, 100000 * 50 points for the largest case, though
        // only 10 cells exist.
        EXPECT_EQ(f.table->contentSize().height, rows * 50.0);
        EXPECT_EQ(f.table->transform(), AffineTransform::scale(1, -1));
    }
}

TEST(TableViewTest, RecycledCellsKeepTheirStateAndAreNotMadeAgain) {
    Fixture f(100);
    auto first = f.table->cellForRow({0, 0});
    ASSERT_TRUE(first);
    f.table->forceReuse(first);
    // A cell pushed into the reuse pool no longer belongs to row 0.
    EXPECT_EQ(f.table->cellForRow({0, 0}), nullptr);
    EXPECT_EQ(f.table->indexPathForCell(*first), std::nullopt);

    f.messages->previousText.clear();
    // Reloading row 0 dequeues from the pool, where the forced cell is waiting.
    f.table->reloadRows({{0, 0}}, TableView::RowAnimation::none);
    auto again = f.table->cellForRow({0, 0});
    EXPECT_EQ(again, first); // the forced cell came back
    // prepareForReuse ran exactly once, and the text it left is what the screen read back.
    EXPECT_EQ(first->prepareForReuseCount(), 1);
    EXPECT_EQ(f.messages->previousText, (std::vector<std::string>{"message 0"})); // state seen by the screen
    // The flip is set again on reuse; combining it with the earlier flip would have produced the
    // identity.
    EXPECT_EQ(first->contentView()->transform(), AffineTransform::scale(1, -1));   // set, not combined
    EXPECT_EQ(first->superview(), f.table);
    EXPECT_EQ(f.table->counters().cellsCreated, 10);
}

TEST(TableViewTest, ScrollingBuildsRowsEnteringTheWindowAndRecyclesThoseLeaving) {
    Fixture f(100);
    f.messages->displayed.clear();
    f.table->scrollToRow({20, 0}, TableView::ScrollPosition::top, false);
    // Scrolling row 20 to the top gives an offset of 20 * 50 = 1000.
    EXPECT_EQ(f.table->contentOffset().y, 1000);
    std::vector<int> expected;
    for (int row = 20; row < 30; ++row)
        expected.push_back(row);
    EXPECT_EQ(f.messages->displayed, expected);
    // All ten cells for rows 20 to 29 came from rows 0 to 9 as they left the window.
    EXPECT_EQ(f.table->counters().cellsCreated, 10); // all from the pool
    EXPECT_EQ(f.table->counters().scrolls, 1);
    auto cell = f.table->cellForRow({25, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(f.table->indexPathForCell(*cell), IndexPath(25, 0));
    // Row 25 sits at 25 * 50 = 1250.
    EXPECT_EQ(cell->frame(), (Rect{0, 1250, 320, 50}));

    f.messages->displayed.clear();
    f.table->userScrolls({0, 1100}); // two rows further: only those two enter
    // An offset of 1100 shows rows 22 to 31, so only 30 and 31 are new.
    EXPECT_EQ(f.messages->displayed, (std::vector<int>{30, 31}));

    f.table->scrollToRow({99, 0}, TableView::ScrollPosition::top, false); // clamped to the end
    // Row 99 at the top would need 4950, but the offset stops at 100 * 50 - 500 = 4500.
    EXPECT_EQ(f.table->contentOffset().y, 4500);
}

TEST(TableViewTest, FixedVisibleRangeAndRowReloads) {
    Fixture f(1000);
    // A fixed range shows rows 40 to 54 however the table is scrolled.
    f.table->setVisibleRange(40, 15);
    EXPECT_EQ(f.table->indexPathsForVisibleRows().front(), IndexPath(40, 0));
    EXPECT_EQ(f.table->indexPathsForVisibleRows().size(), 15u);

    f.table->resetCounters();
    f.messages->asked.clear();
    f.table->reloadRows({{41, 0}, {500, 0}}, TableView::RowAnimation::automatic); // 500 is not visible
    // Only visible rows are rebuilt, so row 41 is requested and 500 is not, though both count as
    // reloaded.
    EXPECT_EQ(f.messages->asked, (std::vector<int>{41}));
    EXPECT_EQ(f.table->counters().reloadedRows, 2);
    EXPECT_EQ(f.table->lastRowAnimation(), TableView::RowAnimation::automatic);
    // Inside performWithoutAnimation the requested animation is recorded as none.
    View::performWithoutAnimation([&] { f.table->reloadRows({{42, 0}}, TableView::RowAnimation::automatic); });
    EXPECT_EQ(f.table->lastRowAnimation(), TableView::RowAnimation::none);

    f.table->selectRow(IndexPath(42, 0), false, TableView::ScrollPosition::none);
    f.table->reloadData();
    EXPECT_EQ(f.table->indexPathForSelectedRow(), IndexPath(42, 0)); // a reload keeps the selection
    EXPECT_TRUE(f.table->cellForRow({42, 0})->isSelected());
}

TEST(TableViewTest, AutomaticHeightsComeFromTheCellsConstraints) {
    testing::TestEnvironment env;
    struct Source : TableViewDataSource {
        int numberOfRows(TableView&, int) override { return 50; }
        std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
            auto cell = *table.dequeueReusableCell("Cell", path);
            auto content = cell->contentView();
            // Subviews are built only on a cell's first use; a recycled cell keeps them and only
            // its height changes.
            if (content->subviews().empty()) {
                auto body = std::make_shared<View>();
                body->setTranslatesAutoresizingMaskIntoConstraints(false);
                content->addSubview(body);
                for (auto a : {LayoutConstraint::Attribute::top, LayoutConstraint::Attribute::bottom,
                               LayoutConstraint::Attribute::leading, LayoutConstraint::Attribute::trailing})
                    content->addConstraint(LayoutConstraint::make(body, a, LayoutConstraint::Relation::equal, content, a));
                body->addConstraint(LayoutConstraint::make(body, LayoutConstraint::Attribute::height,
                                                           LayoutConstraint::Relation::equal, nullptr,
                                                           LayoutConstraint::Attribute::notAnAttribute, 1, 0));
            }
            // The body's only own constraint is its height, so index 0 is that constraint: even
            // rows 30, odd rows 100.
            content->subviews()[0]->constraints()[0]->setConstant(path.row % 2 ? 100 : 30);
            return cell;
        }
    };
    auto source = std::make_shared<Source>();
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 200});
    table->registerClass<TableViewCell>("Cell");
    table->setDataSource(source);
    table->reloadData();
    // No row height was set, so unbuilt rows fall back to a 44-point estimate.
    EXPECT_EQ(table->estimatedRowHeight(), 44);
    EXPECT_EQ(table->rectForRow({0, 0}), (Rect{0, 0, 320, 30}));
    EXPECT_EQ(table->rectForRow({1, 0}), (Rect{0, 30, 320, 100}));
    EXPECT_EQ(table->rectForRow({2, 0}), (Rect{0, 130, 320, 30}));
    EXPECT_EQ(table->visibleCells().size(), 4u);          // 30 + 100 + 30 + 100 cover 200 points
    // Row 4 was measured on the way (and stays measured); unbuilt rows count at the estimate.
    EXPECT_EQ(table->rectForRow({10, 0}).minY(), 290 + 5 * 44.0);
}

TEST(TableViewTest, DequeuingAnUnknownIdentifierIsAnError) {
    testing::TestEnvironment env;
    CapturingSink& log = env.log();
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 500});
    // No identifier was registered on this table, so any dequeue fails.
    auto cell = table->dequeueReusableCell("CellNologinUser", {0, 0});
    ASSERT_FALSE(cell);
    EXPECT_NE(cell.error().message.find("\"CellNologinUser\""), std::string::npos);
    // The failure is also written once to the log.
    EXPECT_EQ(log.lines().size(), 1u);
}

} // namespace
} // namespace zorvane
