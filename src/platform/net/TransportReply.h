#pragma once

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Result.h"
#include "platform/net/HTTPURLResponse.h"

#include <optional>

namespace zorvane {

// What a transport got back: any HTTP reply (also when the transfer then failed), body bytes if any
// arrived (into memory) and the transfer's error.
struct TransportReply {
    std::optional<HTTPURLResponse> http;
    std::optional<Bytes> data;
    std::optional<Error> error;
};

} // namespace zorvane
