/*
 * Turns records of the JSON hub protocol into HubMessage values and builds the records the server
 * sends. parse and acceptsHandshake read the text of one record, already cut from the stream
 * without its separator, and report the first problem they meet as text. The builders assemble a
 * JSON object and pass it to record, which serializes it and appends the separator that the frame
 * reader cuts on.
 */
#include "HubMessage.h"

#include "HubFrameReader.h"

#include "platform/json/Json.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

namespace zorvane::chatserver {

namespace {

// Each builder's output is one whole record that can be queued as it is.
std::string record(const boost::json::object& object) {
    auto text = boost::json::serialize(object);
    text.push_back(HubFrameReader::recordSeparator);
    return text;
}

} // namespace

std::optional<HubMessage> HubMessage::parse(std::string_view text, std::string& problem) {
    auto parsed = json::parse(text);
    // Text that does not parse and any value that is not an object, such as an array or a number,
    // are refused alike.
    if (!parsed || !parsed->is_object()) {
        problem = "a hub message must be a JSON object";
        return std::nullopt;
    }
    const auto& object = parsed->as_object();
    HubMessage message;
    const auto* type = object.if_contains("type");
    // A type given as a float or a string is refused. An integer outside the known types passes
    // here, and the caller decides what to do with it.
    if (!type || !type->is_int64()) {
        problem = "a hub message needs an integer \"type\"";
        return std::nullopt;
    }
    message.type = type->as_int64();
    // A null invocationId is treated the same as a missing one and leaves the optional empty.
    if (const auto* id = object.if_contains("invocationId"); id && !id->is_null()) {
        if (!id->is_string()) {
            problem = "\"invocationId\" must be a string";
            return std::nullopt;
        }
        message.invocationId = std::string(id->as_string());
    }
    if (message.type == invocation || message.type == streamInvocation) {
        const auto* target = object.if_contains("target");
        const auto* arguments = object.if_contains("arguments");
        // An empty target string is refused the same as a missing one.
        if (!target || !target->is_string() || target->as_string().empty()) {
            problem = "an invocation needs a \"target\" string";
            return std::nullopt;
        }
        if (!arguments || !arguments->is_array()) {
            problem = "an invocation needs an \"arguments\" array";
            return std::nullopt;
        }
        message.target = std::string(target->as_string());
        message.arguments = arguments->as_array();
        // A streamIds value that is absent, not an array, or empty leaves hasStreams false.
        if (const auto* streams = object.if_contains("streamIds"); streams && streams->is_array()) {
            message.hasStreams = !streams->as_array().empty();
        }
    }
    // An error of a close that is not a string is ignored, not refused.
    if (message.type == close) {
        if (const auto* error = object.if_contains("error"); error && error->is_string()) {
            message.error = std::string(error->as_string());
        }
    }
    return message;
}

bool HubMessage::acceptsHandshake(std::string_view text, std::string& problem) {
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object()) {
        problem = "The handshake request must be a JSON object.";
        return false;
    }
    const auto& object = parsed->as_object();
    const auto* protocol = object.if_contains("protocol");
    const auto* version = object.if_contains("version");
    if (!protocol || !protocol->is_string() || !version || !version->is_int64()) {
        problem = "The handshake request needs \"protocol\" and \"version\".";
        return false;
    }
    // The shape is checked first, so a wrong protocol name gets its own message that repeats the
    // name.
    if (protocol->as_string() != "json") {
        problem = "Requested protocol '" + std::string(protocol->as_string()) + "' is not available.";
        return false;
    }
    if (version->as_int64() != 1) {
        problem = "The server does not support version " + std::to_string(version->as_int64()) +
                  " of the 'json' protocol.";
        return false;
    }
    return true;
}

std::string HubMessage::handshakeReply(std::optional<std::string_view> error) {
    boost::json::object object;
    // Without an error the reply is an empty object, which accepts the handshake.
    if (error) object["error"] = *error;
    return record(object);
}

std::string HubMessage::invocationRecord(std::string_view target, boost::json::array arguments) {
    boost::json::object object;
    object["type"] = static_cast<std::int64_t>(invocation);
    object["target"] = target;
    object["arguments"] = std::move(arguments);
    return record(object);
}

std::string HubMessage::completionRecord(std::string_view invocationId, const std::optional<boost::json::value>& result,
                                         std::optional<std::string_view> error) {
    boost::json::object object;
    object["type"] = static_cast<std::int64_t>(completion);
    object["invocationId"] = invocationId;
    // An error wins over a result. With neither, the completion carries only type and
    // invocationId.
    if (error) {
        object["error"] = *error;
    } else if (result) {
        object["result"] = *result;
    }
    return record(object);
}

std::string HubMessage::pingRecord() {
    boost::json::object object;
    object["type"] = static_cast<std::int64_t>(ping);
    return record(object);
}

std::string HubMessage::closeRecord(std::optional<std::string_view> error, bool allowReconnect) {
    boost::json::object object;
    object["type"] = static_cast<std::int64_t>(close);
    if (error) object["error"] = *error;
    // The flag is written only when it is true. Leaving it out means false.
    if (allowReconnect) object["allowReconnect"] = true;
    return record(object);
}

} // namespace zorvane::chatserver
