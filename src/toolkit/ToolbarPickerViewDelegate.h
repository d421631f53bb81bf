#pragma once

namespace zorvane {

// Hears the buttons of a toolbar picker's toolbar. Held weakly by the picker.
class ToolbarPickerViewDelegate {
  public:
    virtual ~ToolbarPickerViewDelegate() = default;
    virtual void didTapDone() = 0;
    virtual void didTapCancel() = 0;
};

} // namespace zorvane
