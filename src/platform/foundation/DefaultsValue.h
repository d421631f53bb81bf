#pragma once

#include "platform/foundation/Bytes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>

namespace zorvane {

// One stored default. The kind a value was stored with is kept, so a reader can tell the text "1" from
// the number 1 and from true.
using DefaultsValue = std::variant<std::string, std::int64_t, double, bool, Bytes>;

// All defaults of one store, by key.
using DefaultsDictionary = std::map<std::string, DefaultsValue, std::less<>>;

} // namespace zorvane
