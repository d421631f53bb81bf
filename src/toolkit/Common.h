#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

class BarButtonItem;

// Small services the screens share; they need no instance.
class Common {
  public:
    // Whether the whole text is an e-mail address: local part of A-Z, a-z, 0-9 and "._%+-", one "@", a domain
    // of A-Z, a-z, 0-9, "." and "-", then "." and two or more letters.
    static bool isValid(std::string_view email);
    // A new "Back" item with no target, no action and the default style.
    static std::shared_ptr<BarButtonItem> getBackButton();
    // The region of the current locale ("US"); none when the locale names no region.
    static std::optional<std::string> getCurrentCode();
};

} // namespace zorvane
