#pragma once

#include "platform/ui/PickerViewDataSource.h"
#include "platform/ui/PickerViewDelegate.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace zorvane {

// Wheels of rows from a data source; the delegate names rows and hears selections a person makes. Both are
// held weakly. Selecting from code tells nobody.
class PickerView : public View {
    ZORVANE_OBJECT(PickerView)
  public:
    PickerView();

    std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<PickerViewDataSource> dataSource);
    std::shared_ptr<PickerViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PickerViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Asks the data source again; selections stay within the new row counts.
    void reloadAllComponents();
    void reloadComponent(int component);
    int numberOfComponents() const { return static_cast<int>(rows_.size()); }
    int numberOfRows(int component) const;
    // The delegate's title, if it gives one.
    std::optional<std::string> title(int row, int component);

    void selectRow(int row, int component, bool animated = false);
    // -1 when the component has no rows.
    int selectedRow(int component) const;

    // A person turns a wheel to `row`: it is selected and the delegate told.
    void userSelects(int row, int component);

    Size intrinsicContentSize() const override { return {320, 216}; }

  private:
    std::weak_ptr<PickerViewDataSource> dataSource_;
    std::weak_ptr<PickerViewDelegate> delegate_;
    std::vector<int> rows_;
    std::vector<int> selected_;
};

} // namespace zorvane
