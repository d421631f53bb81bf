/*
 * Keeps each component's row count and selected row in two parallel vectors sized from the data
 * source. Reloading re-asks the data source and clamps each selection into the new row count. A
 * selection made from code only changes the stored index, while userSelects also tells the
 * delegate.
 */
#include "platform/ui/PickerView.h"

#include <algorithm>

namespace zorvane {

PickerView::PickerView() = default;

void PickerView::setDataSource(std::weak_ptr<PickerViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    reloadAllComponents();
}

void PickerView::reloadAllComponents() {
    auto source = dataSource();
    // A missing data source or a negative component count gives zero components.
    int components = source ? std::max(0, source->numberOfComponents(*this)) : 0;
    rows_.assign(static_cast<std::size_t>(components), 0);
    // resize keeps earlier selections for components that still exist, and reloadComponent then
    // clamps them: selection 7 with 5 new rows becomes 4.
    selected_.resize(static_cast<std::size_t>(components), 0);
    for (int c = 0; c < components; ++c)
        reloadComponent(c);
}

void PickerView::reloadComponent(int component) {
    auto source = dataSource();
    if (!source || component < 0 || component >= numberOfComponents()) return;
    auto c = static_cast<std::size_t>(component);
    rows_[c] = std::max(0, source->numberOfRows(*this, component));
    selected_[c] = rows_[c] == 0 ? 0 : std::clamp(selected_[c], 0, rows_[c] - 1);
}

int PickerView::numberOfRows(int component) const {
    return component >= 0 && component < numberOfComponents() ? rows_[static_cast<std::size_t>(component)] : 0;
}

std::optional<std::string> PickerView::title(int row, int component) {
    auto d = delegate();
    return d ? d->titleForRow(*this, row, component) : std::nullopt;
}

void PickerView::selectRow(int row, int component, bool) {
    int count = numberOfRows(component);
    // Also returns for an out-of-range component, because numberOfRows gives 0 there, so the index
    // below stays inside the vector.
    if (count == 0) return;
    selected_[static_cast<std::size_t>(component)] = std::clamp(row, 0, count - 1);
}

int PickerView::selectedRow(int component) const {
    if (numberOfRows(component) == 0) return -1;
    return selected_[static_cast<std::size_t>(component)];
}

void PickerView::userSelects(int row, int component) {
    if (row < 0 || row >= numberOfRows(component)) return;
    selectRow(row, component);
    if (auto d = delegate()) d->didSelectRow(*this, row, component);
}

} // namespace zorvane
