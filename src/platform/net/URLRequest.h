#pragma once

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Result.h"
#include "platform/net/HTTPHeaders.h"

#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

// One HTTP request as it will go out: what adapters change and parameter encoders fill in.
struct URLRequest {
    static constexpr double defaultTimeout = 60.0;

    std::string url;
    std::string method = "GET";
    HTTPHeaders headers;
    // None sends no body at all (not even an empty one).
    std::optional<Bytes> body;
    // Whole-transfer limit in seconds; 0 sets none (the stall rule of the transfer limits still applies).
    double timeoutInterval = defaultTimeout;

    std::optional<std::string> value(std::string_view forHTTPHeaderField) const {
        return headers.value(forHTTPHeaderField);
    }
    // An absent value removes the field.
    void setValue(std::optional<std::string> value, std::string_view forHTTPHeaderField);

    // "GET http://host/path" for logs: the query, fragment and user info are left out because they may
    // hold a token, and headers and body are never part of it.
    std::string description() const;

    // Fails unless the URL parses as an absolute http or https URL: the only schemes this layer speaks.
    Result<void> checkURL() const;
};

} // namespace zorvane
