/*
 * Checks that registering the toolkit classes twice is harmless, and that every class name an
 * interface file may use makes an object of that name. Classes made only in code stay out of the
 * registry.
 */
#include "toolkit/ToolkitClassRegistration.h"

#include "platform/ui/ClassRegistry.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace zorvane {
namespace {

TEST(ToolkitClassRegistrationTest, InterfaceFilesCanNameTheToolkitClasses) {
    testing::TestEnvironment loop;
    registerToolkitClasses();
    registerToolkitClasses(); // harmless twice
    for (const char* name :
         {"AlignedCollectionViewFlowLayout", "SFFlowLayout", "LeftAlignedCollectionViewFlowLayout",
          "LeftAlignedFlowLayout", "CustomCollectionViewFlowLayout", "UICollectionViewLeftAlignedLayout",
          "DefaultPageControl", "DefaultPageControl1", "PageControllerVC", "PaddingLabel", "NMTextField",
          "AmountField", "ToolbarPickerView", "ActualGradientButton"}) {
        // Each name must make an object that reports that same name, the layout aliases included.
        auto object = ClassRegistry::make(name);
        ASSERT_TRUE(object) << name;
        EXPECT_EQ(object->className(), name);
    }
    // Made in code only.
    EXPECT_FALSE(ClassRegistry::contains("SwitchButton"));
    EXPECT_FALSE(ClassRegistry::contains("BasicCell"));
}

} // namespace
} // namespace zorvane
