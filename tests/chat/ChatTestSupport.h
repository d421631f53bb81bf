#pragma once

#include "platform/json/RecordCoder.h"

#include <string>

namespace zorvane::testing {

// A record as its JSON text, so that whole records and file lists compare in one assertion and a
// mismatch shows which fields differ.
template <class T> std::string jsonOf(const T& value) {
    auto text = json::encode(value);
    return text ? *text : std::string("<not encodable>");
}

} // namespace zorvane::testing
