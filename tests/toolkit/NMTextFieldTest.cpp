#include "toolkit/NMTextField.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace zorvane {
namespace {

TEST(NMTextFieldTest, RefusesPasteAndKeepsEveryOtherCommand) {
    testing::TestEnvironment loop;
    auto field = std::make_shared<NMTextField>();
    auto plain = std::make_shared<TextField>();
    for (auto* f : {static_cast<TextField*>(field.get()), plain.get()}) {
        f->setText("secret");
        f->userBeginsEditing();
    }

    EXPECT_FALSE(field->canPerformAction("paste:", nullptr));
    EXPECT_FALSE(field->userPastes("pasted"));
    EXPECT_EQ(field->text(), "secret");
    for (const char* action : {"copy:", "cut:", "select:", "selectAll:", "delete:"})
        EXPECT_EQ(field->canPerformAction(action, nullptr), plain->canPerformAction(action, nullptr)) << action;
}

} // namespace
} // namespace zorvane
