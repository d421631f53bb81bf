#pragma once

#include "platform/ui/AlertAction.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvane {

class Button;
class Label;

// An alert or an action sheet, presented like any controller. Its view nests three plain views (the first
// subview of each level), the innermost holding the title, the message and one button per action; screens
// restyle it by reaching that innermost view and the view's layer. Attributed title and message are set by
// key ("attributedTitle", "attributedMessage"), as screens do.
class AlertController : public ViewController {
    ZORVANE_OBJECT(AlertController)
  public:
    enum class Style { alert, actionSheet };

    AlertController();
    AlertController(std::optional<std::string> title, std::optional<std::string> message, Style style);

    const std::optional<std::string>& alertTitle() const { return alertTitle_; }
    const std::optional<std::string>& message() const { return message_; }
    Style preferredStyle() const { return style_; }
    const std::optional<AttributedString>& attributedTitle() const { return attributedTitle_; }
    const std::optional<AttributedString>& attributedMessage() const { return attributedMessage_; }

    void addAction(AlertAction action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }

    // The innermost of the three nested views (made with the view).
    std::shared_ptr<View> contentView();
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<Label> messageLabel() const { return messageLabel_; }

    // A person taps the action titled `title`: the alert is dismissed (animated), then the handler runs.
    // False when there is no enabled action of that title.
    bool tap(std::string_view title);

    void loadView() override;

  private:
    void registerAlertProperties();
    void refreshTexts();

    std::optional<std::string> alertTitle_;
    std::optional<std::string> message_;
    Style style_ = Style::alert;
    std::optional<AttributedString> attributedTitle_;
    std::optional<AttributedString> attributedMessage_;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    std::shared_ptr<View> content_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> messageLabel_;
};

} // namespace zorvane
