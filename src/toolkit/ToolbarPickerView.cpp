/*
 * Builds the picker's toolbar. The constructor registers the two named actions and then calls
 * commonInit, which makes a fresh toolbar and title label and wires Cancel and Done through the
 * shared self token. createLabel stores a new title and runs the same build again. The two tap
 * methods only forward to the delegate while it is alive.
 */
#include "toolkit/ToolbarPickerView.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"
#include "toolkit/ColorPalette.h"

namespace zorvane {

namespace {

// Makes a plain titled item whose handler calls `tapped` on the picker only while the token still
// locks, and does nothing once the picker has released it.
std::shared_ptr<BarButtonItem> button(const char* title, const char* action,
                                      std::weak_ptr<ToolbarPickerView*> picker,
                                      void (ToolbarPickerView::*tapped)()) {
    auto item = std::make_shared<BarButtonItem>();
    item->setTitle(title);
    item->setStyle(BarButtonItem::Style::plain);
    item->setAction(action);
    item->setHandler([picker = std::move(picker), tapped](BarButtonItem&) {
        // Locking gives the shared holder of the raw picker pointer, and dereferencing it gives
        // the picker the member function is called on.
        if (auto self = picker.lock()) ((*self)->*tapped)();
    });
    return item;
}

} // namespace

ToolbarPickerView::ToolbarPickerView() : ToolbarPickerView(Rect{}) {}

ToolbarPickerView::ToolbarPickerView(Rect frame) {
    setFrame(frame);
    registerAction("doneTapped", [this](UIObject&) { doneTapped(); });
    registerAction("cancelTapped", [this](UIObject&) { cancelTapped(); });
    commonInit();
}

void ToolbarPickerView::commonInit() {
    auto toolbar = std::make_shared<Toolbar>();
    pickerTitle_ = std::make_shared<Label>(Rect{0, 0, 0, 0});
    // Shows whatever title_ holds at build time, so a later setTitle does not reach this label.
    pickerTitle_->setText(title_);
    pickerTitle_->setFont(Font::system(15, Font::Weight::medium));
    pickerTitle_->setTextColor(Color::lightGray());
    pickerTitle_->setTextAlignment(TextAlignment::center);
    pickerTitle_->setBackgroundColor(Color::clear());

    toolbar->setBarStyle(Toolbar::BarStyle::default_);
    toolbar->setTranslucent(true);
    toolbar->setTintColor(ColorPalette::primary());
    toolbar->sizeToFit();

    // Both buttons share one token, so destroying the picker silences both of them.
    auto done = button("Done", "doneTapped", self_, &ToolbarPickerView::doneTapped);
    auto space = BarButtonItem::flexibleSpace();
    auto titleItem = std::make_shared<BarButtonItem>(pickerTitle_);
    auto cancel = button("Cancel", "cancelTapped", self_, &ToolbarPickerView::cancelTapped);
    // The same flexible space on both sides of the title item centres it between Cancel and Done.
    toolbar->setItems({cancel, space, titleItem, space, done}, false);
    toolbar->setUserInteractionEnabled(true);
    // Replaces the previous toolbar, and anything still holding the old one keeps it.
    toolbar_ = std::move(toolbar);
}

// Rebuilds everything, so pickerTitle_ and toolbar_ both become new objects.
void ToolbarPickerView::createLabel(std::string text) {
    title_ = std::move(text);
    commonInit();
}

void ToolbarPickerView::doneTapped() {
    // Does nothing when no delegate was set or the delegate has been destroyed.
    if (auto d = toolbarDelegate()) d->didTapDone();
}

void ToolbarPickerView::cancelTapped() {
    if (auto d = toolbarDelegate()) d->didTapCancel();
}

} // namespace zorvane
