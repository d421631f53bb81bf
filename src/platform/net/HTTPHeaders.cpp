/*
 * Header fields live in a vector of name/value pairs and are found by a linear scan with
 * case-insensitive names; set removes every field of a name and appends the new one at the end,
 * while add only appends.
 */
#include "platform/net/HTTPHeaders.h"

#include <algorithm>
#include <cctype>

namespace zorvane {

HTTPHeaders::HTTPHeaders(std::initializer_list<Field> fields) {
    // Because this goes through set, a name repeated in the list keeps only its last value.
    for (const auto& [name, value] : fields)
        set(name, value);
}

bool HTTPHeaders::namesEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast to unsigned char keeps bytes above 127 in the range tolower accepts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
    // The first match is returned, so with fields repeated by add the earliest value wins.
    for (const auto& [key, value] : fields_)
        if (namesEqual(key, name)) return value;
    return std::nullopt;
}

void HTTPHeaders::set(std::string_view name, std::string value) {
    remove(name);
    fields_.emplace_back(std::string(name), std::move(value));
}

void HTTPHeaders::add(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
}

void HTTPHeaders::remove(std::string_view name) {
    std::erase_if(fields_, [&](const Field& field) { return namesEqual(field.first, name); });
}

} // namespace zorvane
