#pragma once

#include "platform/ui/PickerView.h"
#include "toolkit/ToolbarPickerViewDelegate.h"

#include <memory>
#include <string>

namespace zorvane {

class Label;
class Toolbar;

// A list picker that builds a toolbar for its owner: "Cancel" at the left, a centred grey title, "Done" at the
// right. It only publishes the toolbar; where it is shown (typically as a text field's input accessory, the
// picker being the input view), what the picker lists and what the buttons mean are the owner's business.
//
// Each build makes a new toolbar and title label; a field given the previous toolbar keeps it until it is
// given the new one. Setting `title` alone does not change the label; `createLabel` does.
class ToolbarPickerView : public PickerView {
    ZORVANE_OBJECT(ToolbarPickerView)
  public:
    ToolbarPickerView();
    explicit ToolbarPickerView(Rect frame);

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::shared_ptr<Toolbar>& toolbar() const { return toolbar_; }
    void setToolbar(std::shared_ptr<Toolbar> toolbar) { toolbar_ = std::move(toolbar); }
    std::shared_ptr<ToolbarPickerViewDelegate> toolbarDelegate() const { return toolbarDelegate_.lock(); }
    void setToolbarDelegate(std::weak_ptr<ToolbarPickerViewDelegate> delegate) {
        toolbarDelegate_ = std::move(delegate);
    }
    const std::shared_ptr<Label>& pickerTitle() const { return pickerTitle_; }
    void setPickerTitle(std::shared_ptr<Label> label) { pickerTitle_ = std::move(label); }

    // Stores the title and builds a new toolbar showing it.
    void createLabel(std::string text);
    // The buttons' actions (also by the names "doneTapped" and "cancelTapped"): they only tell the delegate.
    void doneTapped();
    void cancelTapped();

  private:
    void commonInit();

    std::string title_ = "Title";
    std::shared_ptr<Toolbar> toolbar_;
    std::weak_ptr<ToolbarPickerViewDelegate> toolbarDelegate_;
    std::shared_ptr<Label> pickerTitle_;
    // The buttons call back through this token, not a target: the toolbar is built while the picker is still
    // being made, and it may outlive the picker on a text field, where a tap must then do nothing.
    std::shared_ptr<ToolbarPickerView*> self_ = std::make_shared<ToolbarPickerView*>(this);
};

} // namespace zorvane
