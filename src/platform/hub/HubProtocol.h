#pragma once

#include "platform/foundation/Result.h"
#include "platform/hub/HubMessage.h"

#include <boost/json/array.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

// The JSON hub protocol, version 1: texts of the messages this client writes and the reading of
// those it receives. Written texts carry no record separator; the framer adds it.
class HubProtocol {
  public:
    static std::string handshakeRequest();
    // The server's handshake reply: success, or the error it names.
    static Result<void> readHandshakeResponse(std::string_view text);

    // A message from the server. A text that is not a JSON object with a numeric "type", or a known
    // type missing a field it needs, is a protocol error.
    static Result<HubMessage> read(std::string_view text);

    static std::string invocation(std::string_view target, const boost::json::array& arguments,
                                  const std::optional<std::string>& invocationId);
    // The length of `invocation(target, arguments, none)` with its record separator, counted without writing
    // it: what a hub server measures against its limit on one message.
    static std::size_t invocationSize(std::string_view target, const boost::json::array& arguments);
    static std::string completionError(std::string_view invocationId, std::string_view error);
    static std::string ping();
};

} // namespace zorvane
