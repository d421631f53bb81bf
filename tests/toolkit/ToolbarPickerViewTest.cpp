/*
 * Tests the picker's toolbar: its default items and look, when a new toolbar is built, and how its
 * Cancel and Done buttons reach the delegate. describe flattens a toolbar into strings so that
 * whole item lists can be compared at once, and the recording delegate keeps each call in order.
 */
#include "toolkit/ToolbarPickerView.h"

#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"
#include "support/TestEnvironment.h"
#include "toolkit/ColorPalette.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvane {
namespace {

class RecordingDelegate : public ToolbarPickerViewDelegate {
  public:
    void didTapDone() override { calls.push_back("done"); }
    void didTapCancel() override { calls.push_back("cancel"); }
    std::vector<std::string> calls;
};

// "Cancel | space | title | space | Done", the title read from its label.
std::vector<std::string> describe(const Toolbar& toolbar) {
    std::vector<std::string> out;
    for (const auto& item : toolbar.items()) {
        // Spaces are checked first. Other items give a custom Label's text in brackets, or else
        // their title, and missing text reads as empty.
        if (item->isSpace())
            out.push_back("space");
        else if (auto label = std::dynamic_pointer_cast<Label>(item->customView()))
            out.push_back("[" + label->text().value_or("") + "]");
        else
            out.push_back(item->title().value_or(""));
    }
    return out;
}

TEST(ToolbarPickerViewTest, StartsWithCancelTitleAndDone) {
    testing::TestEnvironment loop;
    auto picker = std::make_shared<ToolbarPickerView>();
    ASSERT_TRUE(picker->toolbar());
    EXPECT_EQ(describe(*picker->toolbar()),
              (std::vector<std::string>{"Cancel", "space", "[Title]", "space", "Done"}));
    EXPECT_EQ(picker->toolbar()->tintColor(), ColorPalette::primary());
    EXPECT_TRUE(picker->toolbar()->isTranslucent());
    const auto& title = *picker->pickerTitle();
    EXPECT_EQ(title.textColor(), Color::lightGray());
    EXPECT_EQ(title.font(), Font::system(15, Font::Weight::medium));
    EXPECT_EQ(title.textAlignment(), TextAlignment::center);
    // The title label starts with a zero frame.
    EXPECT_EQ(title.frame(), Rect{});
}

TEST(ToolbarPickerViewTest, OnlyCreateLabelRebuildsTheToolbar) {
    testing::TestEnvironment loop;
    auto picker = std::make_shared<ToolbarPickerView>();
    const auto before = picker->toolbar();

    // setTitle changes neither the label's text nor the toolbar. Only createLabel below builds a
    // new toolbar around a new label.
    picker->setTitle("Country");
    EXPECT_EQ(picker->pickerTitle()->text(), "Title");
    EXPECT_EQ(picker->toolbar(), before);

    picker->createLabel("City");
    EXPECT_EQ(picker->title(), "City");
    EXPECT_NE(picker->toolbar(), before);
    EXPECT_EQ(describe(*picker->toolbar())[2], "[City]");
    EXPECT_EQ(describe(*before)[2], "[Title]"); // whoever holds the old toolbar keeps its title
}

TEST(ToolbarPickerViewTest, ButtonsTellOnlyALivingDelegateOncePerTap) {
    testing::TestEnvironment loop;
    auto picker = std::make_shared<ToolbarPickerView>();
    // Holding the toolbar keeps its items, and the references taken from them below, valid after
    // the picker itself is reset.
    auto toolbar = picker->toolbar();
    auto& cancel = *toolbar->items()[0];
    auto& done = *toolbar->items()[4];
    // A tap with no delegate set must do nothing; the delegate's call list below would show any
    // stray call.
    done.simulateTap(); // no delegate yet

    auto delegate = std::make_shared<RecordingDelegate>();
    picker->setToolbarDelegate(delegate);
    // Selecting a row does not reach the delegate, so only the three taps are recorded.
    picker->selectRow(0, 0);
    done.simulateTap();
    cancel.simulateTap();
    done.simulateTap();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"done", "cancel", "done"}));

    picker.reset(); // a toolbar left on a field outlives its picker: taps do nothing
    done.simulateTap();
    EXPECT_EQ(delegate->calls.size(), 3u);
}

} // namespace
} // namespace zorvane
