#pragma once

#include "platform/foundation/Result.h"
#include "platform/json/RecordCoder.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <boost/json/value.hpp>

#include <string>
#include <string_view>
#include <type_traits>

namespace zorvane {

// Turns the arguments of `send` and `invoke` into JSON: records and lists of records through the record
// coder, plain JSON values as they are, texts, Booleans and numbers as their JSON kinds.
class HubArgument {
  public:
    template <class T> static Result<boost::json::value> make(const T& argument) {
        using U = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<U, boost::json::value>) {
            return argument;
        } else if constexpr (std::is_same_v<U, boost::json::object> || std::is_same_v<U, boost::json::array> ||
                             std::is_same_v<U, boost::json::string>) {
            return boost::json::value(argument);
        } else if constexpr (std::is_same_v<U, bool>) {
            return boost::json::value(argument);
        } else if constexpr (std::is_integral_v<U>) {
            return boost::json::value(static_cast<std::int64_t>(argument));
        } else if constexpr (std::is_convertible_v<const U&, std::string_view> && !std::is_same_v<U, std::string>) {
            return json::encodeValue(std::string(std::string_view(argument)));
        } else if constexpr (std::is_floating_point_v<U>) {
            return json::encodeValue(static_cast<double>(argument));
        } else {
            return json::encodeValue(argument);
        }
    }

    // The arguments as one JSON array, or the first that cannot be encoded (its position in the path).
    template <class... Args> static Result<boost::json::array> list(const Args&... arguments) {
        boost::json::array out;
        out.reserve(sizeof...(Args));
        Result<void> status;
        std::size_t index = 0;
        auto add = [&](const auto& argument) {
            if (!status) return;
            auto value = make(argument);
            if (!value) {
                Error error = value.error();
                error.path = "arguments[" + std::to_string(index) + "]" +
                             (error.path.empty() ? std::string() : "." + error.path);
                status = Result<void>(std::move(error));
                return;
            }
            out.push_back(std::move(*value));
            ++index;
        };
        (add(arguments), ...);
        (void)add; // unused when there are no arguments
        if (!status) return Result<boost::json::array>(status.error());
        return out;
    }
};

} // namespace zorvane
