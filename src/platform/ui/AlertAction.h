#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zorvane {

// A button of an alert or action sheet. The handler runs after the alert has been dismissed.
class AlertAction {
  public:
    enum class Style { standard, cancel, destructive };
    using Handler = std::function<void(const AlertAction&)>;

    AlertAction(std::optional<std::string> title, Style style, Handler handler = {})
        : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}

    const std::optional<std::string>& title() const { return title_; }
    Style style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const Handler& handler() const { return handler_; }

  private:
    std::optional<std::string> title_;
    Style style_;
    Handler handler_;
    bool enabled_ = true;
};

} // namespace zorvane
