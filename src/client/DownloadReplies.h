#pragma once

#include "platform/net/HTTPURLResponse.h"

#include <filesystem>

namespace zorvane {

// A web page sent in place of a file that is not one (a login or error page a proxy answers with "200"): kept,
// it would stand for the file on every later tap, so a download counts it as failed.
bool isWebPageInsteadOf(const HTTPURLResponse& response, const std::filesystem::path& destination);

} // namespace zorvane
