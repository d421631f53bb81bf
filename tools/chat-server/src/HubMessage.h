#pragma once

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::chatserver {

// One message of the JSON hub protocol (version 1), as read from a record, and the records the server
// writes. Every record written here ends with the record separator, so that one WebSocket message
// always carries whole records.
struct HubMessage {
    enum Type : std::int64_t {
        invocation = 1,
        streamItem = 2,
        completion = 3,
        streamInvocation = 4,
        cancelInvocation = 5,
        ping = 6,
        close = 7,
    };

    std::int64_t type = 0;
    std::optional<std::string> invocationId;
    std::string target;
    boost::json::array arguments;
    // True when the invocation names streams the client would upload; the hub has no streaming methods.
    bool hasStreams = false;
    std::optional<std::string> error; // of a close message

    // The message of one record; the text says what is wrong with a record that is not one.
    static std::optional<HubMessage> parse(std::string_view record, std::string& problem);

    // True when the client's first record asks for {"protocol":"json","version":1}; otherwise the reason,
    // worded for the handshake reply, goes to `problem`.
    static bool acceptsHandshake(std::string_view record, std::string& problem);

    static std::string handshakeReply(std::optional<std::string_view> error = std::nullopt);
    static std::string invocationRecord(std::string_view target, boost::json::array arguments);
    static std::string completionRecord(std::string_view invocationId, const std::optional<boost::json::value>& result,
                                        std::optional<std::string_view> error = std::nullopt);
    static std::string pingRecord();
    static std::string closeRecord(std::optional<std::string_view> error, bool allowReconnect);
};

} // namespace zorvane::chatserver
