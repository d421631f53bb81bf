#pragma once

namespace zorvane {

// Makes the toolkit's view, layout and controller classes known to interface files by their class names:
// the six left-aligned flow layouts, both page controls, `PageControllerVC`, `PaddingLabel`, `NMTextField`,
// `AmountField`, `ToolbarPickerView` and `ActualGradientButton`. `SwitchButton` and `BasicCell` are made in
// code only and are not listed. Safe to call more than once; `loadNib` and `loadStoryboard` (InterfaceFiles.h)
// call it, so every program that loads the widget's interface files has the classes.
void registerToolkitClasses();

} // namespace zorvane
