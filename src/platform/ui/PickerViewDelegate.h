/*
 * Optional hooks for a picker view. Each one has a default, so a delegate overrides only what it
 * needs.
 */
#pragma once

#include <optional>
#include <string>

namespace zorvane {

class PickerView;

class PickerViewDelegate {
  public:
    virtual ~PickerViewDelegate() = default;
    // With no override, PickerView::title returns none.
    virtual std::optional<std::string> titleForRow(PickerView&, int row, int component) {
        (void)row;
        (void)component;
        return std::nullopt;
    }
    virtual void didSelectRow(PickerView&, int row, int component) {
        (void)row;
        (void)component;
    }
    virtual double rowHeight(PickerView&, int component) {
        (void)component;
        return 32;
    }
};

} // namespace zorvane
