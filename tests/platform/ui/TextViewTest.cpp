/*
 * Checks that a TextView reports only a person's editing to its delegate, in call order, and that
 * first-responder status follows editing. The Log delegate records each callback as a string in
 * calls and answers the should-change question with allowChanges. A test can therefore veto edits
 * partway through and then compare the whole sequence at once. Both tests attach the text view
 * under a Window and read the responder state back from both the view and the window.
 */
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane {
namespace {

class Log : public TextViewDelegate {
  public:
    std::vector<std::string> calls;
    bool allowChanges = true;
    void textViewDidBeginEditing(TextView&) override { calls.push_back("didBegin"); }
    bool textViewShouldChangeText(TextView&, TextRange range, std::string_view text) override {
        // Writes the proposed edit as location+length and the inserted text. For example, "5+1 ''"
        // means one character at offset 5 of "draft!" is replaced by nothing.
        calls.push_back("shouldChange " + std::to_string(range.location) + "+" + std::to_string(range.length) + " '" +
                        std::string(text) + "'");
        return allowChanges;
    }
    void textViewDidChange(TextView& view) override { calls.push_back("didChange '" + view.text() + "'"); }
    void textViewDidEndEditing(TextView&) override { calls.push_back("didEnd"); }
    void scrollViewDidScroll(ScrollView&) override { calls.push_back("didScroll"); }
};

TEST(TextViewTest, DelegateHearsAPersonsEditingInOrderAndNothingFromCode) {
    testing::TestEnvironment env;
    auto window = std::make_shared<Window>();
    auto textView = std::make_shared<TextView>(Rect{0, 0, 200, 40});
    window->addSubview(textView);
    auto log = std::make_shared<Log>();
    textView->setDelegate(log);

    textView->setText("draft"); // from code
    EXPECT_TRUE(log->calls.empty());

    EXPECT_TRUE(textView->userTypes("!")); // begins editing first, then types at the caret
    EXPECT_TRUE(textView->isFirstResponder());
    EXPECT_EQ(window->firstResponder(), textView);
    // Deleting backward at the caret removes the "!" just typed, back to "draft".
    EXPECT_TRUE(textView->userDeletesBackward());
    // With the veto on, the typed "x" is still asked about but never applied, so no didChange
    // follows and the text stays "draft".
    log->allowChanges = false;
    EXPECT_FALSE(textView->userTypes("x"));
    EXPECT_EQ(textView->text(), "draft");

    EXPECT_TRUE(textView->resignFirstResponder());
    // Synchronous: the end is already reported, without running the loop.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"didBegin", "shouldChange 5+0 '!'", "didChange 'draft!'",
                                                    "shouldChange 5+1 ''", "didChange 'draft'", "shouldChange 5+0 'x'",
                                                    "didEnd"}));
    EXPECT_EQ(window->firstResponder(), nullptr);

    log->calls.clear();
    EXPECT_TRUE(textView->resignFirstResponder()); // not editing: nothing to report
    textView->setContentOffset({0, 20});           // scroll events reach the same delegate
    EXPECT_EQ(log->calls, (std::vector<std::string>{"didScroll"}));
}

TEST(TextViewTest, EndEditingAndLeavingTheWindowResignTheFirstResponder) {
    testing::TestEnvironment env;
    auto window = std::make_shared<Window>();
    auto container = std::make_shared<View>();
    auto textView = std::make_shared<TextView>();
    container->addSubview(textView);
    window->addSubview(container);
    auto log = std::make_shared<Log>();
    textView->setDelegate(log);

    ASSERT_TRUE(textView->userBeginsEditing());
    // endEditing reaches the text view nested inside container and makes it resign, which reports
    // the first didEnd.
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(textView->isFirstResponder());

    ASSERT_TRUE(textView->becomeFirstResponder());
    // Removing an ancestor from the window also ends editing, so the second didBegin/didEnd pair
    // comes from becomeFirstResponder and this removal.
    container->removeFromSuperview();
    EXPECT_FALSE(textView->isFirstResponder());
    EXPECT_EQ(log->calls, (std::vector<std::string>{"didBegin", "didEnd", "didBegin", "didEnd"}));

    textView->setEditable(false);
    textView->setSelectable(false);
    // With neither editing nor selecting allowed, the view refuses to become first responder.
    EXPECT_FALSE(textView->becomeFirstResponder());
}

} // namespace
} // namespace zorvane
