/*
 * Builds the alert's nested view tree lazily, keeps its two labels in step with the plain and
 * attributed texts, and turns a simulated tap into a dismissal followed by the handler. Actions
 * can be added before or after the view loads: `loadView` makes buttons for those already present,
 * and `addAction` makes them for later ones. Texts set by key before loading are held, then
 * applied by `refreshTexts` once the labels exist.
 */
#include "platform/ui/AlertController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace zorvane {

AlertController::AlertController() {
    registerAlertProperties();
    setModalPresentationStyle(ModalPresentationStyle::overFullScreen); // the presenter stays visible below
}

// Delegates so that the keyed properties and the presentation style are set before the texts and
// style are stored.
AlertController::AlertController(std::optional<std::string> title, std::optional<std::string> message, Style style)
    : AlertController() {
    alertTitle_ = std::move(title);
    message_ = std::move(message);
    style_ = style;
}

void AlertController::registerAlertProperties() {
    registerProperty<std::optional<AttributedString>>("attributedTitle", [this] { return attributedTitle_; },
                                                      [this](std::optional<AttributedString> v) {
                                                          attributedTitle_ = std::move(v);
                                                          // Updates the labels at once if the view has loaded;
                                                          // before that, `refreshTexts` returns early and the
                                                          // value waits for `loadView`.
                                                          refreshTexts();
                                                      });
    registerProperty<std::optional<AttributedString>>("attributedMessage", [this] { return attributedMessage_; },
                                                      [this](std::optional<AttributedString> v) {
                                                          attributedMessage_ = std::move(v);
                                                          refreshTexts();
                                                      });
}

void AlertController::loadView() {
    // The root fills the main screen; the outer view is a 270 by 120 box, and the middle and
    // content views share its bounds.
    auto root = std::make_shared<View>(Screen::main().bounds());
    auto outer = std::make_shared<View>(Rect{0, 0, 270, 120});
    auto middle = std::make_shared<View>(outer->bounds());
    content_ = std::make_shared<View>(outer->bounds());
    root->addSubview(outer);
    outer->addSubview(middle);
    middle->addSubview(content_);
    titleLabel_ = std::make_shared<Label>();
    messageLabel_ = std::make_shared<Label>();
    messageLabel_->setNumberOfLines(0);
    content_->addSubview(titleLabel_);
    content_->addSubview(messageLabel_);
    setView(root);
    // The labels exist by now, so texts stored before loading reach them here.
    refreshTexts();
    // One button per action added so far, in order, placed after the two labels.
    for (const auto& action : actions_) {
        auto button = std::make_shared<Button>();
        button->setTitle(action->title(), Control::normal);
        content_->addSubview(button);
    }
}

std::shared_ptr<View> AlertController::contentView() {
    // Calls `view()` only so that `loadView` has made `content_` before it is returned.
    view();
    return content_;
}

void AlertController::refreshTexts() {
    // No labels before `loadView`; the stored texts are applied when the view loads.
    if (!titleLabel_) return;
    // When both are set, the attributed text wins over the plain one.
    if (attributedTitle_) titleLabel_->setAttributedText(attributedTitle_);
    else titleLabel_->setText(alertTitle_);
    if (attributedMessage_) messageLabel_->setAttributedText(attributedMessage_);
    else messageLabel_->setText(message_);
}

void AlertController::addAction(AlertAction action) {
    actions_.push_back(std::make_shared<AlertAction>(std::move(action)));
    // Once the view has loaded, the new action's button is added right away; otherwise `loadView`
    // adds it later.
    if (content_) {
        auto button = std::make_shared<Button>();
        button->setTitle(actions_.back()->title(), Control::normal);
        content_->addSubview(button);
    }
}

bool AlertController::tap(std::string_view title) {
    for (const auto& action : actions_) {
        // An action without a title never matches. With duplicate titles, the first enabled one
        // wins.
        if (!action->isEnabled() || action->title() != std::optional<std::string>(title)) continue;
        // Copying the `shared_ptr` keeps the action alive until its handler has run.
        auto run = [action] {
            if (action->handler()) action->handler()(*action);
        };
        // When presented, the handler runs as the dismissal's completion; when not presented, it
        // runs at once.
        if (presentingViewController())
            dismiss(true, run);
        else
            run();
        return true;
    }
    return false;
}

} // namespace zorvane
