/*
 * Exercises the UI controls through gtest cases. Each case builds controls inside a
 * TestEnvironment and checks what can be observed: label text and sizing, target-action dispatch,
 * per-state button titles, clamped values in sliders, page controls and pickers, text-field edit
 * events, toolbar sizing, stack layout, and spinner and impact-feedback state. A shared Recorder
 * target logs every action it receives as "name<-SenderClass", so tests compare its calls vector
 * with the dispatch they expect. Programmatic setters are set against simulated gestures such as
 * simulateTap, userSlides, userTypes and userSelects; in the slider, text-field and picker cases
 * only the gestures send events.
 */
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImpactFeedback.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane {
namespace {

// A target that records the actions it receives, by name, with the sender's class.
class Recorder : public UIObject {
  public:
    // Registers one handler for each of four action names. Each lambda captures its name, a string
    // literal with static storage, so the log entry says which action fired as well as which class
    // sent it.
    Recorder() {
        for (const char* name : {"actionPlayPause", "sliderValueChanged", "textChanged", "done"})
            registerAction(name, [this, name](UIObject& sender) {
                calls.push_back(std::string(name) + "<-" + std::string(sender.className()));
            });
    }
    // Entries are appended in dispatch order, so tests can compare the whole sequence or just
    // count it.
    std::vector<std::string> calls;
};

// Label text is optional, so "never set" and "set to empty" must stay distinct. Assigning plain
// text must also drop any attributed text.
TEST(LabelTest, NoTextAndEmptyTextAreDifferentValues) {
    testing::TestEnvironment env;
    Label label;
    EXPECT_EQ(label.text(), std::nullopt);
    label.setText("");
    EXPECT_EQ(label.text(), std::optional<std::string>(""));
    label.setText(std::nullopt);
    EXPECT_EQ(label.text(), std::nullopt);
    // With the text reset to nullopt, the label measures as zero by zero.
    EXPECT_EQ(label.intrinsicContentSize(), (Size{0, 0}));

    label.setAttributedText(AttributedString("Warning", {.font = Font::system(18, Font::Weight::heavy)}));
    // An attributed string's plain characters are exposed through text().
    EXPECT_EQ(label.text(), "Warning");
    label.setText("plain");
    EXPECT_EQ(label.attributedText(), std::nullopt); // plain text replaces attributed text
}

TEST(LabelTest, MultiLineLabelsWrapAtTheirWidth) {
    testing::TestEnvironment env;
    Label label;
    label.setFont(Font::system(10)); // 5 points a character, 12 a line
    label.setText("hello world again");
    // One line: "hello world again" is 17 characters × 5 = 85 points wide and 12 tall.
    EXPECT_EQ(label.intrinsicContentSize(), (Size{85, 12}));
    // Zero lines means no line limit. Wrapping then uses the frame's 60-point width instead of
    // growing sideways.
    label.setNumberOfLines(0);
    label.setFrame({0, 0, 60, 0});
    // At 60 points, "hello world" (11 × 5 = 55) fits on the first line and "again" goes to the
    // second. That gives the widest line, 55, and 2 × 12 = 24 in height.
    EXPECT_EQ(label.intrinsicContentSize(), (Size{55, 24}));
    // At 30 points only one five-letter word fits per line, so there are three lines of 25: 25 by
    // 36.
    EXPECT_EQ(label.sizeThatFits({30, 0}), (Size{25, 36}));
}

// A target/action/event triple is stored once, the target is referenced weakly, disabled controls
// ignore taps, and events nobody registered for are no-ops.
TEST(ButtonTest, TargetActionsAreUniquePerTripleAndHeldWeakly) {
    testing::TestEnvironment env;
    auto button = std::make_shared<Button>();
    auto recorder = std::make_shared<Recorder>();
    button->addTarget(recorder, "actionPlayPause", Control::touchUpInside);
    button->addTarget(recorder, "actionPlayPause", Control::touchUpInside); // the same triple: one
    button->addTarget(recorder, "done", Control::valueChanged);
    // actions() filters by target and event. The duplicate add left one entry, and the "done"
    // registration for valueChanged is not listed.
    EXPECT_EQ(button->actions(recorder.get(), Control::touchUpInside), (std::vector<std::string>{"actionPlayPause"}));

    button->sendActions(Control::touchUpInside);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"actionPlayPause<-Button"}));
    button->simulateTap(); // touches end inside: the same event
    EXPECT_EQ(recorder->calls.size(), 2u);
    button->sendActions(Control::editingChanged); // nobody registered
    EXPECT_EQ(recorder->calls.size(), 2u);

    // While disabled, a simulated tap sends nothing and the count stays at 2.
    button->setEnabled(false);
    button->simulateTap();
    EXPECT_EQ(recorder->calls.size(), 2u);
    button->setEnabled(true);

    std::weak_ptr<Recorder> gone = recorder;
    recorder.reset(); // the control does not keep its target
    EXPECT_TRUE(gone.expired());
    button->sendActions(Control::touchUpInside | Control::valueChanged); // nothing to call, nothing breaks
}

// A state without its own title or image falls back to what the normal state has.
TEST(ButtonTest, TitleAndImagePerStateFallBackToNormal) {
    testing::TestEnvironment env;
    Button button;
    button.setTitle("Send", Control::normal);
    button.setTitle("Sending", Control::disabled);
    EXPECT_EQ(button.currentTitle(), "Send");
    // Highlighted has no title of its own, so the normal title is returned.
    EXPECT_EQ(button.title(Control::highlighted), "Send");
    button.setEnabled(false);
    // currentTitle follows the control's state; being disabled selects the title set for disabled.
    EXPECT_EQ(button.currentTitle(), "Sending");
    // The title label shows the current title, not just the normal one.
    EXPECT_EQ(button.titleLabel().text(), "Sending");
    EXPECT_EQ(button.image(Control::normal), nullptr);
}

// With no target, the action is offered up the superview chain: button, then content (which has no
// handler), then cell.
TEST(ControlTest, UntargetedActionsTravelUpTheSuperviews) {
    testing::TestEnvironment env;
    struct Cell : View {
        int plays = 0;
        Cell() {
            registerAction("actionPlayPause", [this](UIObject&) { ++plays; });
        }
    };
    auto cell = std::make_shared<Cell>();
    auto content = std::make_shared<View>();
    auto button = std::make_shared<Button>();
    cell->addSubview(content);
    content->addSubview(button);
    // A null target means no fixed receiver, so delivery depends on where the button sits in the
    // view tree.
    button->addTarget(nullptr, "actionPlayPause", Control::touchUpInside);
    button->sendActions(Control::touchUpInside);
    EXPECT_EQ(cell->plays, 1);
}

TEST(SliderTest, ValueStaysInRangeAndOnlyAPersonsSlideSendsValueChanged) {
    testing::TestEnvironment env;
    auto slider = std::make_shared<Slider>();
    auto recorder = std::make_shared<Recorder>();
    slider->addTarget(recorder, "sliderValueChanged", Control::valueChanged);
    slider->setMaximumValue(30);
    struct Case {
        float set;
        float expected;
    };
    // 12.5 lies inside 0…30 and is kept. -4 clamps up to the minimum, 0. 31 clamps down to the new
    // maximum, 30.
    for (const auto c : {Case{12.5f, 12.5f}, Case{-4, 0}, Case{31, 30}}) {
        slider->setValue(c.set);
        EXPECT_EQ(slider->value(), c.expected);
    }
    // Values set from code never reached the recorder.
    EXPECT_TRUE(recorder->calls.empty());
    // A simulated slide does send valueChanged, with the Slider as sender.
    slider->userSlides(7);
    EXPECT_EQ(slider->value(), 7);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"sliderValueChanged<-Slider"}));
    slider->setMaximumValue(5); // the value follows a shrinking range
    EXPECT_EQ(slider->value(), 5);
}

TEST(PageControlTest, DotsAreSubviewsColouredForTheCurrentPage) {
    testing::TestEnvironment env;
    auto pager = std::make_shared<PageControl>(Rect{0, 0, 100, 26});
    pager->setCurrentPageIndicatorTintColor(Color::black());
    pager->setPageIndicatorTintColor(Color::lightGray());
    pager->setNumberOfPages(3);
    ASSERT_EQ(pager->subviews().size(), 3u);
    // The dots are the control's subviews themselves, in the same order.
    EXPECT_EQ(pager->subviews(), pager->dots());

    struct Case {
        int set;
        int expected;
    };
    // With three pages the valid indices are 0…2. So 2 is kept, 5 clamps to 2 and -1 clamps to 0;
    // only the dot at the resulting index takes the current-page colour.
    for (const auto c : {Case{2, 2}, Case{5, 2}, Case{-1, 0}}) {
        pager->setCurrentPage(c.set);
        EXPECT_EQ(pager->currentPage(), c.expected);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pager->dots()[i]->backgroundColor(), i == c.expected ? Color::black() : Color::lightGray());
    }
    pager->setCurrentPage(2);
    pager->setNumberOfPages(2); // fewer pages: fewer dots, the page kept in range
    EXPECT_EQ(pager->subviews().size(), 2u);
    // Page 2 no longer exists with two pages, so it drops to the last index, 1.
    EXPECT_EQ(pager->currentPage(), 1);

    int changes = 0;
    // The closure handler captures the counter by reference; it is the function form of
    // target-action.
    pager->addHandler([&](Control&) { ++changes; }, Control::valueChanged);
    // Only the user gesture sends valueChanged, once.
    pager->userSelectsPage(0);
    EXPECT_EQ(changes, 1);
    pager->layoutIfNeeded();
    // The dots are 7 × 7 and centred: vertically (26 − 7) / 2 = 9.5. Horizontally the pair spans
    // 54.5 + 7 − 38.5 = 23 points, starting at (100 − 23) / 2 = 38.5, a 16-point pitch.
    EXPECT_EQ(pager->dots()[0]->frame(), (Rect{38.5, 9.5, 7, 7}));
    EXPECT_EQ(pager->dots()[1]->frame(), (Rect{54.5, 9.5, 7, 7}));
}

TEST(TextFieldTest, EditsSendEditingChangedAndPastingCanBeRefused) {
    testing::TestEnvironment env;
    // Refuses only the "paste:" action and defers every other decision to the base field.
    struct PasteProofField : TextField {
        bool canPerformAction(std::string_view action, UIObject* sender) override {
            return action != "paste:" && TextField::canPerformAction(action, sender);
        }
    };
    auto recorder = std::make_shared<Recorder>();
    // Runs the same script on a plain field and a paste-proof one. The shared recorder is cleared
    // at the start of each pass.
    for (auto field : {std::shared_ptr<TextField>(std::make_shared<TextField>()),
                       std::shared_ptr<TextField>(std::make_shared<PasteProofField>())}) {
        recorder->calls.clear();
        field->addTarget(recorder, "textChanged", Control::editingChanged);
        field->setText("12"); // from code: nothing sent
        EXPECT_TRUE(recorder->calls.empty());
        // userTypes reports whether the input was accepted.
        EXPECT_TRUE(field->userTypes("3"));
        bool pasted = field->userPastes("45");
        // Pasting succeeds exactly when the field is not the paste-proof subclass.
        EXPECT_EQ(pasted, dynamic_cast<PasteProofField*>(field.get()) == nullptr);
        // "12" from code, "3" typed, then "45" only if the paste was accepted.
        EXPECT_EQ(field->text(), pasted ? "12345" : "123");
        field->deleteBackward();
        // Typing, an accepted paste and the backward delete each send editingChanged: 3 events, or
        // 2 when the paste was refused.
        EXPECT_EQ(recorder->calls.size(), pasted ? 3u : 2u);
    }
}

TEST(TextFieldTest, SideViewsWithModeAlwaysAreSubviews) {
    testing::TestEnvironment env;
    auto field = std::make_shared<TextField>(Rect{0, 0, 200, 40});
    auto icon = std::make_shared<View>(Rect{0, 0, 20, 20});
    field->setLeftView(icon);
    EXPECT_EQ(icon->superview(), nullptr); // mode never
    field->setLeftViewMode(TextField::ViewMode::always);
    // Switching the left view's mode to always inserts the icon as a subview of the field.
    EXPECT_EQ(icon->superview(), field);
    field->setKeyboardType(TextField::KeyboardType::decimalPad);
    field->setInputAccessoryView(std::make_shared<Toolbar>());
    EXPECT_EQ(field->keyboardType(), TextField::KeyboardType::decimalPad);
}

TEST(PickerViewTest, APersonsSelectionReachesTheDelegateButCodeSelectionDoesNot) {
    testing::TestEnvironment env;
    // One object serves as both data source and delegate, shared with the picker through a
    // shared_ptr.
    struct Source : PickerViewDataSource, PickerViewDelegate {
        std::vector<std::string> items{"Cash", "Card", "Transfer"};
        std::vector<int> selected;
        int numberOfComponents(PickerView&) override { return 1; }
        int numberOfRows(PickerView&, int) override { return static_cast<int>(items.size()); }
        // Indexes items directly, so rows must stay within the current items count.
        std::optional<std::string> titleForRow(PickerView&, int row, int) override { return items[row]; }
        void didSelectRow(PickerView&, int row, int) override { selected.push_back(row); }
    };
    auto source = std::make_shared<Source>();
    PickerView picker;
    picker.setDelegate(source);
    picker.setDataSource(source);
    EXPECT_EQ(picker.numberOfRows(0), 3);
    EXPECT_EQ(picker.title(1, 0), "Card");
    // Selecting from code does not call didSelectRow.
    picker.selectRow(2, 0);
    EXPECT_TRUE(source->selected.empty());
    // A simulated user selection reaches the delegate with the row index.
    picker.userSelects(1, 0);
    EXPECT_EQ(source->selected, (std::vector<int>{1}));
    source->items.pop_back();
    source->items.pop_back();
    // Only "Cash" is left. After reloading, the earlier selection is clamped to row 0, the only
    // row.
    picker.reloadAllComponents();
    EXPECT_EQ(picker.selectedRow(0), 0);
}

TEST(ToolbarTest, ItemsCallTheirTargetsAndTheBarSizesToTheStandardHeight) {
    testing::TestEnvironment env;
    auto recorder = std::make_shared<Recorder>();
    auto toolbar = std::make_shared<Toolbar>();
    // The item carries its own target and action name and is not added as a control.
    auto done = std::make_shared<BarButtonItem>("Done", BarButtonItem::Style::plain, recorder, "done");
    toolbar->setItems({BarButtonItem::flexibleSpace(), done});
    toolbar->setBarStyle(Toolbar::BarStyle::default_);
    toolbar->sizeToFit();
    // sizeToFit yields 390 by 44 in the test environment.
    EXPECT_EQ(toolbar->frame().size, (Size{390, 44}));
    // The flexible space has no action, so tapping it reports false.
    EXPECT_FALSE(toolbar->items()[0]->simulateTap());
    EXPECT_TRUE(done->simulateTap());
    // The sender is the BarButtonItem itself, not a button view.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"done<-BarButtonItem"}));
}

TEST(StackViewTest, ArrangesVisibleViewsAlongItsAxis) {
    testing::TestEnvironment env;
    auto stack = std::make_shared<StackView>();
    stack->setAxis(StackView::Axis::vertical);
    stack->setSpacing(10);
    stack->setFrame({0, 0, 100, 200});
    // Only each view's height matters on the vertical axis; the zero widths are stretched to the
    // stack's width.
    auto a = std::make_shared<View>(Rect{0, 0, 0, 30});
    auto b = std::make_shared<View>(Rect{0, 0, 0, 40});
    auto c = std::make_shared<View>(Rect{0, 0, 0, 50});
    for (const auto& v : {a, b, c})
        stack->addArrangedSubview(v);
    b->setHidden(true);
    EXPECT_EQ(stack->intrinsicContentSize(), (Size{0, 90})); // 30 + 10 + 50; hidden views take no room
    stack->layoutIfNeeded();
    // The first visible view starts at the top and is stretched to the stack's 100-point width.
    EXPECT_EQ(a->frame(), (Rect{0, 0, 100, 30}));
    // b is hidden and skipped, so c starts at 30 + 10 spacing = 40 and fills the remaining 200 −
    // 40 = 160.
    EXPECT_EQ(c->frame(), (Rect{0, 40, 100, 160})); // the last view takes the rest
}

TEST(ActivityAndFeedbackTest, SpinnerHidesWhenStoppedAndImpactsAreRecorded) {
    testing::TestEnvironment env;
    ActivityIndicator spinner(ActivityIndicator::Style::medium);
    // A spinner starts hidden because it is not animating.
    EXPECT_TRUE(spinner.isHidden());
    spinner.startAnimating();
    EXPECT_TRUE(spinner.isAnimating());
    EXPECT_FALSE(spinner.isHidden());
    spinner.stopAnimating();
    EXPECT_TRUE(spinner.isHidden());

    ImpactFeedback heavy(ImpactFeedback::Style::heavy);
    heavy.prepare();
    heavy.impactOccurred();
    // prepareCount counts prepare() calls, not impacts.
    EXPECT_EQ(heavy.prepareCount(), 1);
    // Impacts are read from the class, not the instance; here the log holds just the one heavy
    // style.
    EXPECT_EQ(ImpactFeedback::recordedImpacts(), (std::vector<ImpactFeedback::Style>{ImpactFeedback::Style::heavy}));
}

} // namespace
} // namespace zorvane
