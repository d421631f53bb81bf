#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

// A 128-bit identifier, written as 36 characters of upper-case hex in groups 8-4-4-4-12.
class UUID {
  public:
    using Storage = std::array<std::uint8_t, 16>;
    // Where new identifiers come from; tests install a fixed sequence.
    using Generator = std::function<UUID()>;

    UUID() = default; // all zeros
    explicit UUID(const Storage& bytes) : bytes_(bytes) {}

    // A new identifier from the installed generator (random version 4 by default).
    static UUID make();
    // A random version-4 identifier from OpenSSL, whatever generator is installed.
    static UUID random();
    // Parses the 8-4-4-4-12 hex form, either case.
    static std::optional<UUID> fromString(std::string_view text);

    // Installs the generator `make()` uses and returns the previous one; null restores random identifiers.
    static Generator setGenerator(Generator generator);
    // A deterministic generator: 00000000-0000-4000-8000-000000000001, ...002, and so on from `first`.
    static Generator countingGenerator(std::uint64_t first = 1);

    std::string uuidString() const;
    const Storage& bytes() const { return bytes_; }

    friend auto operator<=>(const UUID&, const UUID&) = default;

  private:
    Storage bytes_{};
};

} // namespace zorvane
