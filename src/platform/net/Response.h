#pragma once

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Result.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"

#include <boost/json/value.hpp>

#include <optional>
#include <string>

namespace zorvane {

// What a request ended with, delivered once on the main loop. The status survives a failed transfer
// (a truncated body still has its 200), so callers can tell "no reply" (no `http`) from "bad reply".
struct Response {
    URLRequest request;
    std::optional<HTTPURLResponse> http;
    // Absent when no body bytes arrived.
    std::optional<Bytes> data;
    std::optional<Error> error;

    std::optional<int> statusCode() const;

    // The body bytes (empty when there were none), or the transfer's error.
    Result<Bytes> responseData() const;
    // The body as UTF-8 text, decoded from the declared charset (UTF-8 when none is declared). Fails on no
    // reply, a transfer error or bytes that do not decode.
    Result<std::string> responseString() const;
    // The body as JSON; with `allowFragments` a bare top-level value is accepted.
    Result<boost::json::value> responseJSON(bool allowFragments = false) const;
};

} // namespace zorvane
