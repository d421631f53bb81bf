#pragma once

#include "platform/json/RecordCoder.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace zorvane::testing {

// A record as its JSON text, so that whole records and file lists compare in one assertion and a
// mismatch shows which fields differ.
template <class T> std::string jsonOf(const T& value) {
    auto text = json::encode(value);
    return text ? *text : std::string("<not encodable>");
}

// Every label text under `view`, in tree order (toasts and alerts included).
inline void collectLabelTexts(const View& view, std::vector<std::string>& texts) {
    for (const auto& sub : view.subviews()) {
        if (auto label = std::dynamic_pointer_cast<Label>(sub); label && label->text()) texts.push_back(*label->text());
        collectLabelTexts(*sub, texts);
    }
}

} // namespace zorvane::testing
