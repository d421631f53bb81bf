/*
 * Checks toolkit::DatePicker. showDatePicker installs one shared wheel as the field's input view,
 * and on each call a new Done, space and Cancel toolbar as its accessory. Done writes the picked
 * date in a format chosen by the two flags, ends editing and reports the text and date to the
 * delegate. Cancel only tells a delegate that still exists. RecordingDelegate logs each call in
 * order so the tests can read what was reported.
 */
#include "toolkit/DatePicker.h"

#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "support/TestEnvironment.h"
#include "toolkit/ColorPalette.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvane {
namespace {

// 5 March 2024 at 17:04:09 in Karachi (a Tuesday).
constexpr Date picked(731333049);

class RecordingDelegate : public toolkit::DatePickerDelegate {
  public:
    // Records the text that was written and the date, so the tests can compare the last entry with
    // what the field shows.
    void getDate(toolkit::DatePicker&, const std::string& text, Date date) override {
        calls.push_back("getDate " + text);
        dates.push_back(date);
    }
    void cancel(toolkit::DatePicker&) override { calls.push_back("cancel"); }
    std::vector<std::string> calls;
    std::vector<Date> dates;
};

class DatePickerTest : public ::testing::Test {
  protected:
    // Starts editing before every test. The cancel test relies on this when it expects the field
    // to still be first responder.
    void SetUp() override { field->userBeginsEditing(); }
    // Casting to a reference throws std::bad_cast if the accessory view is not a Toolbar, which
    // fails the test.
    Toolbar& toolbarOf(const TextField& f) { return dynamic_cast<Toolbar&>(*f.inputAccessoryView()); }

    // Members are built in declaration order, so the environment and its en_US/Karachi settings
    // exist before the picker and field are made.
    testing::TestEnvironment loop{{.locale = "en_US", .zone = "Asia/Karachi"}};
    std::shared_ptr<toolkit::DatePicker> picker = std::make_shared<toolkit::DatePicker>();
    std::shared_ptr<TextField> field = std::make_shared<TextField>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(DatePickerTest, InstallsOneSharedWheelAndANewToolbarOnEachCall) {
    picker->showDatePicker(field, false, false);
    const auto wheel = picker->datePicker();
    EXPECT_EQ(field->inputView(), wheel);
    // The wheel spans the main screen's width and is 216 points high.
    EXPECT_EQ(wheel->frame(), (Rect{0, 0, Screen::main().bounds().width(), 216}));
    EXPECT_EQ(wheel->datePickerMode(), zorvane::DatePicker::Mode::date);
    EXPECT_EQ(wheel->preferredDatePickerStyle(), zorvane::DatePicker::Style::wheels);
    EXPECT_EQ(wheel->backgroundColor(), Color::white());
    EXPECT_TRUE(field->text().empty());

    const auto& items = toolbarOf(*field).items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->title(), "Done");
    EXPECT_TRUE(items[1]->isSpace());
    EXPECT_EQ(items[2]->title(), "Cancel");
    EXPECT_EQ(toolbarOf(*field).tintColor(), ColorPalette::primary());

    wheel->userPicks(picked);
    const auto firstToolbar = field->inputAccessoryView();
    auto other = std::make_shared<TextField>();
    picker->showDatePicker(field, false, false);
    picker->showDatePicker(other, false, false);
    // Each call builds a new toolbar, so the field's accessory view changes even though the wheel
    // is reused.
    EXPECT_NE(field->inputAccessoryView(), firstToolbar);
    EXPECT_EQ(other->inputView(), wheel);
    // The wheel is shared across calls and fields, so a date picked earlier is still selected
    // after showing it again.
    EXPECT_EQ(wheel->date(), picked); // the date picked before stays selected
}

TEST_F(DatePickerTest, WheelsStyleOnlyFromSystemThirteenPointFour) {
    // A system version below 13.4 leaves the wheel on the automatic style.
    Device::current().setSystemVersion("13.3");
    picker->showDatePicker(field, false, false);
    EXPECT_EQ(picker->datePicker()->preferredDatePickerStyle(), zorvane::DatePicker::Style::automatic);
}

TEST_F(DatePickerTest, CancelOnlyTellsALivingDelegate) {
    picker->showDatePicker(field, false, false);
    auto& cancel = *toolbarOf(*field).items()[2];
    cancel.simulateTap(); // no delegate: nothing happens

    picker->setDelegate(delegate);
    cancel.simulateTap();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"cancel"}));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(field->text().empty());

    // The expired weak pointer shows that the picker did not keep the delegate alive after the
    // test's last owner let go.
    std::weak_ptr<RecordingDelegate> gone = delegate;
    delegate.reset();
    EXPECT_TRUE(gone.expired());
    cancel.simulateTap(); // a delegate that has gone away reads as absent
}

TEST_F(DatePickerTest, DoneWritesThePickedDateInTheFormatOfTheFlags) {
    struct Case {
        bool salary;
        bool expense;
        const char* text;
    };
    // With neither flag the day comes first. The salary flag puts the month first, and it wins
    // when both flags are set. The expense flag alone gives the weekday, the day, the short month
    // name and the year.
    const std::vector<Case> cases = {
        {false, false, "05/03/2024"},
        {true, false, "03/05/2024"},
        {false, true, "Tue, 5 Mar 2024"},
        {true, true, "03/05/2024"},
    };
    picker->setDelegate(delegate);
    for (const auto& c : cases) {
        // Done resigns first responder, so editing must begin again before each round.
        field->userBeginsEditing();
        picker->showDatePicker(field, c.salary, c.expense);
        picker->datePicker()->userPicks(picked);
        toolbarOf(*field).items()[0]->simulateTap();
        EXPECT_EQ(field->text(), c.text);
        EXPECT_FALSE(field->isFirstResponder());
        EXPECT_EQ(delegate->calls.back(), std::string("getDate ") + c.text);
        EXPECT_EQ(delegate->dates.back(), picked);
    }
}

} // namespace
} // namespace zorvane
