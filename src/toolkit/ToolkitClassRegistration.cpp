/*
 * Registers each toolkit class with the class registry under the name its own staticClassName
 * reports. The classes go in three groups: the flow layouts, then the page controls and page
 * controller, then the label, the fields, the picker and the button.
 */
#include "toolkit/ToolkitClassRegistration.h"

#include "platform/ui/ClassRegistry.h"
#include "toolkit/ActualGradientButton.h"
#include "toolkit/AlignedCollectionViewFlowLayout.h"
#include "toolkit/AmountField.h"
#include "toolkit/CustomCollectionViewFlowLayout.h"
#include "toolkit/DefaultPageControl.h"
#include "toolkit/DefaultPageControl1.h"
#include "toolkit/LeftAlignedCollectionViewFlowLayout.h"
#include "toolkit/LeftAlignedFlowLayout.h"
#include "toolkit/NMTextField.h"
#include "toolkit/PaddingLabel.h"
#include "toolkit/PageControllerVC.h"
#include "toolkit/SFFlowLayout.h"
#include "toolkit/ToolbarPickerView.h"
#include "toolkit/UICollectionViewLeftAlignedLayout.h"

#include <string>

namespace zorvane {
namespace {

// A fold over the comma operator makes one ClassRegistry::add call per type, in the order listed,
// and an empty pack registers nothing.
template <class... T> void add() { (ClassRegistry::add<T>(std::string(T::staticClassName())), ...); }

} // namespace

void registerToolkitClasses() {
    add<AlignedCollectionViewFlowLayout, SFFlowLayout, LeftAlignedCollectionViewFlowLayout, LeftAlignedFlowLayout,
        CustomCollectionViewFlowLayout, UICollectionViewLeftAlignedLayout>();
    add<DefaultPageControl, DefaultPageControl1, PageControllerVC>();
    add<PaddingLabel, NMTextField, AmountField, ToolbarPickerView, ActualGradientButton>();
}

} // namespace zorvane
