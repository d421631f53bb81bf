#pragma once

#include <cstdint>
#include <vector>

namespace zorvane {

// Raw bytes as the widget keeps them in memory: file contents, defaults values, decoded base64.
using Bytes = std::vector<std::uint8_t>;

} // namespace zorvane
