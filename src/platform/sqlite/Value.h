#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/SharedText.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace zorvane {

using Blob = std::vector<std::uint8_t>;

// One value bound to a `?` placeholder. Every SQL value goes through here, so outside text is never
// pasted into a statement. Booleans are stored as 1/0; dates as REAL seconds since 2001-01-01, which
// round-trip exactly and sort in time order.
class Value {
  public:
    enum class Kind { null, integer, real, text, blob, boolean, date };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(std::nullopt_t) {}
    Value(bool value) : storage_(value) {}
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    Value(I value) : storage_(static_cast<std::int64_t>(value)) {
        // SQLite's INTEGER is signed 64-bit; an unsigned 64-bit value could silently wrap.
        static_assert(std::is_signed_v<I> || sizeof(I) < sizeof(std::int64_t),
                      "convert unsigned 64-bit values explicitly");
    }
    Value(double value) : storage_(value) {}
    Value(const char* text) {
        if (text) storage_ = std::string(text);
    }
    Value(std::string text) : storage_(std::move(text)) {}
    Value(std::string_view text) : storage_(std::string(text)) {}
    // Bound in place, not copied: shared text can be tens of megabytes, and it cannot change meanwhile.
    Value(SharedText text) : storage_(std::move(text)) {}
    Value(Blob bytes) : storage_(std::move(bytes)) {}
    Value(Date date) : storage_(date) {}
    // An absent optional binds NULL, so optional record fields pass straight through.
    template <class T> Value(const std::optional<T>& value) {
        if (value) *this = Value(*value);
    }

    Kind kind() const {
        return std::holds_alternative<SharedText>(storage_) ? Kind::text : static_cast<Kind>(storage_.index());
    }
    bool isNull() const { return kind() == Kind::null; }

    using Storage = std::variant<std::monostate, std::int64_t, double, std::string, Blob, bool, Date, SharedText>;
    const Storage& storage() const { return storage_; }

    // Text is text however it is held.
    friend bool operator==(const Value& a, const Value& b) {
        if (a.kind() == Kind::text && b.kind() == Kind::text) return a.text() == b.text();
        return a.storage_ == b.storage_;
    }

  private:
    std::string_view text() const {
        if (const auto* shared = std::get_if<SharedText>(&storage_)) return *shared;
        return std::get<std::string>(storage_);
    }

    Storage storage_;
};

} // namespace zorvane
