#include "toolkit/AmountField.h"

#include "platform/foundation/Locale.h"
#include "platform/json/Json.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvane {
namespace {

// "<" stands for the backspace key; every other character (a whole UTF-8 sequence) is typed at the end.
struct Typing {
    std::string keys;
    std::string text;
    bool isFirstDecimal;
    const char* locale = "en_US";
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
        for (std::size_t i = 0; i < keys.size();) {
            std::size_t length = 1;
            while (i + length < keys.size() && (static_cast<unsigned char>(keys[i + length]) & 0xC0) == 0x80)
                ++length;
            if (keys[i] == '<')
                field->deleteBackward();
            else
                field->userTypes(keys.substr(i, length));
            i += length;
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
        {"12.0", "12.0", false},           // a fraction zero typed stays...
        {"12.05", "12.05", false},         // ...so the next digit lands after the point, never making 125
        {"12.50", "12.50", false},
        {"1234.5<", "1,234", false},       // the point a backspace leaves behind is not kept
        {"1234.5<<", "123", true},
        {"12<<<", "", true},
        {"12a", "12a", true},              // not a number: left as it is
        {"12\u00e9", "12\u00e9", true},     // backspace takes the whole two-byte character...
        {"12\u00e9<", "12", true},
        {"12.5", "12,5", false, "de_DE"},  // the locale's decimal separator
        {"12.0", "12,0", false, "de_DE"},
        {".5", "0,5", false, "de_DE"},
        {"1234", "1\u202f234", true, "fr_FR"}, // a three-byte grouping separator...
        {"1234<<<", "1\u202f", true, "fr_FR"}, // ...is removed whole, never leaving half a character
        {"1234<<<<", "1", true, "fr_FR"},
    };
    for (const auto& c : cases) {
        Locale::setCurrent(Locale::named(c.locale));
        makeField();
        type(c.keys);
        EXPECT_EQ(field->text(), c.text) << c.keys;
        EXPECT_EQ(field->isFirstDecimal(), c.isFirstDecimal) << c.keys;
        EXPECT_TRUE(json::isValidUtf8(field->text())) << c.keys;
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
