#include "toolkit/AmountField.h"

#include "platform/foundation/Locale.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvane {
namespace {

// "<" stands for the backspace key; every other character is typed at the end.
struct Typing {
    std::string keys;
    std::string text;
    bool isFirstDecimal;
};

class AmountFieldTest : public ::testing::Test {
  protected:
    void SetUp() override { makeField(); }
    void makeField() {
        container = std::make_shared<View>();
        field = std::make_shared<AmountField>();
        container->addSubview(field);
    }

    void type(const std::string& keys) {
        for (char key : keys) {
            if (key == '<')
                field->deleteBackward();
            else
                field->userTypes(std::string(1, key));
        }
    }

    testing::TestEnvironment loop{{.locale = "en_US"}};
    std::shared_ptr<View> container;
    std::shared_ptr<AmountField> field;
};

TEST_F(AmountFieldTest, FormatsWhatIsTyped) {
    const std::vector<Typing> cases = {
        {"1", "1", true},
        {"1234", "1,234", true},
        {"1234567", "1,234,567", true},
        {"1234.", "1,234.", false},
        {"1234.56", "1,234.56", false},
        {"1234.567", "1,234.56", false},   // a third fraction digit is taken back
        {"1.2.", "1.2", false},            // so is a second point
        {".", ".", false},
        {".5", "0.5", false},
        {"12.0", "12.0", false},           // a zero on the way to a fraction stays...
        {"12.05", "12.05", false},         // ...so the next digit lands after the point
        {"12.50", "12.50", false},
        {"1234.5<", "1,234.", false},      // backspace keeps the point while a fraction is being edited
        {"1234.5<<", "1,234", true},
        {"12<<<", "", true},
        {"12a", "12a", true},              // not a number: left as it is
    };
    for (const auto& c : cases) {
        makeField();
        type(c.keys);
        EXPECT_EQ(field->text(), c.text) << c.keys;
        EXPECT_EQ(field->isFirstDecimal(), c.isFirstDecimal) << c.keys;
    }
}

TEST_F(AmountFieldTest, BackspaceRemovesTheLastCharacterWhereverTheCaretIs) {
    field->setText("1,234");
    field->deleteBackward();
    EXPECT_EQ(field->text(), "123");
}

TEST_F(AmountFieldTest, MovingBetweenSuperviewsResetsTheDecimalStateButNotTheText) {
    EXPECT_EQ(field->keyboardType(), TextField::KeyboardType::decimalPad);
    type("1.");
    ASSERT_FALSE(field->isFirstDecimal());

    field->removeFromSuperview();
    EXPECT_EQ(field->text(), "1.");
    EXPECT_TRUE(field->isFirstDecimal());

    container->addSubview(field);
    EXPECT_EQ(field->registrationCount(), 1u); // wired once, however often it moves
}

} // namespace
} // namespace zorvane
