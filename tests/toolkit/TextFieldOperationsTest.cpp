/*
 * Checks the text field helpers: padding spacers installed as the left and right views, and a
 * placeholder colour applied through an attributed placeholder.
 */
#include "toolkit/TextFieldOperations.h"

#include "platform/ui/TextField.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace zorvane {
namespace {

TEST(TextFieldOperationsTest, PaddingSpacersAreAsTallAsTheFieldAndAlwaysShown) {
    testing::TestEnvironment loop;
    auto field = std::make_shared<TextField>(Rect{0, 0, 200, 40});
    setLeftPaddingPoints(*field, 10);
    setRightPaddingPoints(*field, 6);

    ASSERT_TRUE(field->leftView());
    // The spacer is as wide as the padding given and as tall as the field was when the spacer was
    // made: 10 by 40.
    EXPECT_EQ(field->leftView()->frame(), (Rect{0, 0, 10, 40}));
    EXPECT_EQ(field->leftViewMode(), TextField::ViewMode::always);
    ASSERT_TRUE(field->rightView());
    EXPECT_EQ(field->rightView()->frame(), (Rect{0, 0, 6, 40}));
    EXPECT_EQ(field->rightViewMode(), TextField::ViewMode::always);

    field->setFrame({0, 0, 200, 60}); // the spacer keeps the height it was made with
    EXPECT_EQ(field->leftView()->frame().height(), 40);
}

TEST(TextFieldOperationsTest, PlaceholderColourIsOpaqueInTheFieldsFont) {
    testing::TestEnvironment loop;
    TextField field;
    field.setFont(Font::system(13));
    field.setPlaceholder("Amount");
    // The half-transparent red is stored with its alpha raised to 1, and the placeholder uses the
    // field's own font.
    placeholderColor(field, Color(1, 0, 0, 0.5));

    ASSERT_TRUE(field.attributedPlaceholder());
    EXPECT_EQ(field.attributedPlaceholder()->string(), "Amount");
    const auto attributes = field.attributedPlaceholder()->attributesAt(0);
    EXPECT_EQ(attributes.foregroundColor, Color(1, 0, 0, 1));
    EXPECT_EQ(attributes.font, Font::system(13));

    TextField empty;
    placeholderColor(empty, Color::red());
    // A field with no placeholder text gets no attributed placeholder.
    EXPECT_EQ(empty.attributedPlaceholder(), std::nullopt);
}

} // namespace
} // namespace zorvane
