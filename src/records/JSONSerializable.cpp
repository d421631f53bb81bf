/*
 * Keeps a global registry, guarded by a mutex, that maps types to map-making functions, and
 * renders values as debug text. `printedForm` tests the stored type of a `std::any` against a
 * fixed list and recurses into maps and lists. It quotes strings as JSON, prints `"nil"` for
 * absent or null values, and falls back to the demangled type name in angle brackets. The map
 * output uses `"[:]"` for an empty map and `["key": value]` otherwise.
 */
#include "records/JSONSerializable.h"

#include "platform/foundation/Date.h"

#include <boost/core/demangle.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <mutex>
#include <sstream>

namespace zorvane {

namespace reflective {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::type_index, MapMaker> makers;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

// `emplace` leaves an existing entry in place, so the first maker registered for a type wins; the
// return value is always true.
bool registerAdopter(std::type_index type, MapMaker maker) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.makers.emplace(type, maker);
    return true;
}

// Returns null for a type that was never registered.
MapMaker findAdopter(const std::type_info& type) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.makers.find(std::type_index(type));
    return it == r.makers.end() ? nullptr : it->second;
}

} // namespace reflective

namespace {

// Serializing through a JSON string value adds the quotes and escapes quotes, backslashes and
// control characters.
std::string quoted(const std::string& text) { return json::serialize(boost::json::value(text)); }

std::string number(double x) {
    std::ostringstream out;
    // Seventeen significant digits let any double round-trip, so 0.1 prints as
    // 0.10000000000000001.
    out.precision(17);
    out << x;
    return out.str();
}

template <class List> std::string printedList(const List& list) {
    std::string out = "[";
    bool first = true;
    for (const auto& element : list) {
        if (!first) out += ", ";
        first = false;
        // Each element is wrapped in `std::any` so it takes the same dispatch as a single value.
        out += printedForm(std::any(element));
    }
    return out + "]";
}

} // namespace

std::string printedForm(const JsonMap& map) {
    // Printing an empty map as `"[:]"` keeps it distinct from an empty list's `"[]"`.
    if (map.empty()) return "[:]";
    std::string out = "[";
    bool first = true;
    for (const auto& [key, value] : map) {
        if (!first) out += ", ";
        first = false;
        out += quoted(key) + ": " + printedForm(value);
    }
    return out + "]";
}

std::string printedForm(const std::any& value) {
    if (!value.has_value()) return "nil";
    if (std::any_cast<JsonNull>(&value)) return "nil";
    if (const auto* v = std::any_cast<std::string>(&value)) return quoted(*v);
    if (const auto* v = std::any_cast<const char*>(&value)) return quoted(*v);
    if (const auto* v = std::any_cast<bool>(&value)) return *v ? "true" : "false";
    // `any_cast` matches exact types only, so a `float` or an unsigned value reaches the final
    // fallback and prints as its type name.
    if (const auto* v = std::any_cast<std::int64_t>(&value)) return std::to_string(*v);
    if (const auto* v = std::any_cast<int>(&value)) return std::to_string(*v);
    if (const auto* v = std::any_cast<double>(&value)) return number(*v);
    // A date prints as seconds since the reference date, for example `Date(0)` at the reference
    // instant.
    if (const auto* v = std::any_cast<Date>(&value)) return "Date(" + number(v->timeIntervalSinceReferenceDate()) + ")";
    if (const auto* v = std::any_cast<JsonMap>(&value)) return printedForm(*v);
    if (const auto* v = std::any_cast<std::vector<JsonMap>>(&value)) return printedList(*v);
    if (const auto* v = std::any_cast<std::vector<std::any>>(&value)) {
        std::string out = "[";
        for (std::size_t i = 0; i < v->size(); ++i) out += (i ? ", " : "") + printedForm((*v)[i]);
        return out + "]";
    }
    if (const auto* v = std::any_cast<std::vector<std::string>>(&value)) return printedList(*v);
    if (const auto* v = std::any_cast<std::vector<std::int64_t>>(&value)) return printedList(*v);
    if (const auto* v = std::any_cast<boost::json::value>(&value)) return json::serialize(*v);
    return "<" + boost::core::demangle(value.type().name()) + ">";
}

} // namespace zorvane
