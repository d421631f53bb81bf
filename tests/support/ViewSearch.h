#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace zorvane::testing {

// The button under `root` (itself included) whose title is `title`, as a person finds it on the screen; null
// when there is none.
inline std::shared_ptr<Button> findButton(const std::shared_ptr<View>& root, const std::string& title) {
    std::vector<std::shared_ptr<View>> views;
    if (root) views.push_back(root);
    while (!views.empty()) {
        auto view = views.back();
        views.pop_back();
        if (auto button = std::dynamic_pointer_cast<Button>(view); button && button->currentTitle() == title)
            return button;
        for (const auto& sub : view->subviews()) views.push_back(sub);
    }
    return nullptr;
}

} // namespace zorvane::testing
