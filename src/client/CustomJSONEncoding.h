#pragma once

#include "platform/net/ParameterEncoding.h"

namespace zorvane {

// A parameter encoder that writes the parameters as an indented JSON body, adding "Content-Type:
// application/json" when the request has none.
struct CustomJSONEncoding {
    Result<URLRequest> encode(URLRequest request, const std::optional<Parameters>& parameters) const;

    // The form the HTTP client takes an encoder in.
    operator ParameterEncoder() const;
};

} // namespace zorvane
