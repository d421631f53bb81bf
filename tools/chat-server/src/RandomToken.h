#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace zorvane::chatserver {

// Unguessable identifiers (access tokens, stored file names) from OpenSSL's generator.
class RandomToken {
  public:
    // `byteCount` random bytes as lower-case hex; absent when the generator fails, so that a caller
    // never hands out a predictable value.
    static std::optional<std::string> hex(std::size_t byteCount);
};

} // namespace zorvane::chatserver
