#pragma once

#include "platform/foundation/Result.h"
#include "platform/net/URLRequest.h"

#include <boost/json/value.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace zorvane {

// Request parameters by name. A sorted map gives every request the same query for the same parameters.
using Parameters = std::map<std::string, boost::json::value>;

// Turns parameters into the request's query or body. Absent parameters leave the request unchanged.
using ParameterEncoder = std::function<Result<URLRequest>(URLRequest, const std::optional<Parameters>&)>;

// The encoders requests use: the query string for GET, a JSON object body for POST.
class ParameterEncoding {
  public:
    // Appends the parameters to the URL's query: names and values percent-encoded as query components,
    // numbers in decimal, Booleans as 1/0, arrays as "name[]", objects as "name[key]", "&"-joined; nothing
    // (not even "?") when there are none. Fails with "invalidURL" when the URL does not parse.
    static ParameterEncoder queryString();
    // Sets the body to the parameters as one JSON object and the Content-Type to JSON unless one is set.
    // Fails with "jsonEncodingFailed" on a value JSON cannot carry (a non-finite number).
    static ParameterEncoder json();

    // The query text alone ("a=1&b=x%20y"), for tests and callers that build URLs by hand.
    static std::string query(const Parameters& parameters);
};

} // namespace zorvane
