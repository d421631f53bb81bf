#pragma once

#include "platform/net/HTTPHeaders.h"

#include <string>

namespace zorvane {

// The HTTP part of a reply: what arrived before (or without) the body.
struct HTTPURLResponse {
    int statusCode = 0;
    HTTPHeaders headers;
    // Where the reply came from after redirects.
    std::string url;
};

} // namespace zorvane
