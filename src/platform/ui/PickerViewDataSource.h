/*
 * Supplies a picker view's component count and each component's row count; both are asked again on
 * every reload.
 */
#pragma once

namespace zorvane {

class PickerView;

class PickerViewDataSource {
  public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponents(PickerView&) = 0;
    virtual int numberOfRows(PickerView&, int component) = 0;
};

} // namespace zorvane
