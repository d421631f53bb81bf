#pragma once

#include "ChatState.h"

#include <optional>
#include <string>
#include <string_view>

namespace zorvane::testing {

// The bytes of a file the in-process chat server keeps, read whole through the source it serves it from,
// for comparing with what was uploaded; absent when it has no such file or cannot read it.
inline std::optional<std::string> storedFileBytes(const chatserver::ChatState& state, std::string_view storedName) {
    auto source = state.openFile(storedName);
    if (!source) return std::nullopt;
    std::string bytes((*source)->size(), '\0');
    for (std::size_t offset = 0; offset < bytes.size();) {
        const auto read = (*source)->read(offset, {reinterpret_cast<std::uint8_t*>(bytes.data()) + offset, bytes.size() - offset});
        if (!read || *read == 0) return std::nullopt;
        offset += *read;
    }
    return bytes;
}

} // namespace zorvane::testing
