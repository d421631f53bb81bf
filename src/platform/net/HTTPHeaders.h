#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane {

// HTTP header fields in the order they were set. Names compare case-insensitively, as HTTP requires.
class HTTPHeaders {
  public:
    using Field = std::pair<std::string, std::string>;

    HTTPHeaders() = default;
    HTTPHeaders(std::initializer_list<Field> fields);

    std::optional<std::string> value(std::string_view name) const;
    // Replaces every field of that name (or adds one).
    void set(std::string_view name, std::string value);
    // Adds a field, keeping earlier ones of the same name (replies may repeat a field).
    void add(std::string name, std::string value);
    void remove(std::string_view name);

    const std::vector<Field>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }

    static bool namesEqual(std::string_view a, std::string_view b);

  private:
    std::vector<Field> fields_;
};

} // namespace zorvane
