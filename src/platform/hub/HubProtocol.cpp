/*
 * Writes and reads the text messages of the JSON hub protocol with boost::json. The handshake and
 * ping are fixed texts, invocations and completion errors are serialized objects, and read turns
 * one received text into a HubMessage. Malformed input becomes a dataCorrupted result, and the
 * handshake reply is judged only by its error field.
 */
#include "platform/hub/HubProtocol.h"

#include "platform/json/Json.h"

#include <boost/json/object.hpp>

namespace zorvane {

namespace {

Result<void> protocolError(std::string message) {
    return Result<void>::failure(ErrorKind::dataCorrupted, std::move(message));
}

} // namespace

std::string HubProtocol::handshakeRequest() {
    return R"({"protocol":"json","version":1})";
}

// Any JSON object without a non-null error succeeds, so {} passes. An error that is not a string
// still fails, with "(no message)".
Result<void> HubProtocol::readHandshakeResponse(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object()) return protocolError("The handshake reply is not a JSON object.");
    const auto& object = parsed->get_object();
    if (const auto* error = object.if_contains("error"); error && !error->is_null()) {
        const auto* message = error->if_string();
        return Result<void>::failure(ErrorKind::other,
                                     "The server refused the handshake: " +
                                         (message ? std::string(*message) : std::string("(no message)")));
    }
    return Result<void>::success();
}

// type must be an integer. Types other than invocation, completion and close succeed with only
// type set.
Result<HubMessage> HubProtocol::read(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed) return Result<HubMessage>::failure(ErrorKind::dataCorrupted, "A hub message is not valid JSON.");
    auto* object = parsed->if_object();
    if (!object) return Result<HubMessage>::failure(ErrorKind::dataCorrupted, "A hub message is not a JSON object.");
    const auto* type = object->if_contains("type");
    if (!type || !type->is_int64())
        return Result<HubMessage>::failure(ErrorKind::dataCorrupted, "A hub message has no numeric type.", "type");

    HubMessage message;
    message.type = static_cast<int>(type->get_int64());
    auto text_ = [&](const char* key) -> std::optional<std::string> {
        const auto* v = object->if_contains(key);
        if (!v || !v->is_string()) return std::nullopt;
        return std::string(v->get_string());
    };
    switch (message.type) {
    case HubMessage::invocation: {
        auto target = text_("target");
        const auto* arguments = object->if_contains("arguments");
        if (!target) return Result<HubMessage>::failure(ErrorKind::dataCorrupted, "An invocation has no target.", "target");
        if (!arguments || !arguments->is_array())
            return Result<HubMessage>::failure(ErrorKind::dataCorrupted, "An invocation has no arguments.", "arguments");
        message.target = std::move(*target);
        // Moved out of the parsed tree, which is dropped here anyway: a payload is not copied on arrival.
        message.arguments = std::move(object->at("arguments").as_array());
        // Optional here: stays empty when it is absent or not a string.
        message.invocationId = text_("invocationId");
        break;
    }
    case HubMessage::completion: {
        message.invocationId = text_("invocationId");
        if (!message.invocationId)
            return Result<HubMessage>::failure(ErrorKind::dataCorrupted, "A completion has no invocation id.",
                                               "invocationId");
        message.error = text_("error");
        // result is kept as any JSON value, null included, but only when the key is present.
        if (auto* result = object->if_contains("result")) message.result = std::move(*result);
        break;
    }
    case HubMessage::close: {
        message.error = text_("error");
        // allowReconnect is only set when it is a boolean; any other value leaves HubMessage's
        // default.
        if (const auto* allow = object->if_contains("allowReconnect"); allow && allow->is_bool())
            message.allowReconnect = allow->get_bool();
        break;
    }
    default: break;
    }
    return message;
}

std::string HubProtocol::invocation(std::string_view target, const boost::json::array& arguments,
                                    const std::optional<std::string>& invocationId) {
    boost::json::object message;
    message["type"] = static_cast<int>(HubMessage::invocation);
    // Keys serialize in insertion order, so a given invocationId comes before target.
    if (invocationId) message["invocationId"] = *invocationId;
    message["target"] = target;
    message["arguments"] = arguments;
    return json::serialize(message);
}

// Example: if invocation(target, {}) is 38 characters ending in "[]}", then for arguments [1,2] (5
// characters) the result is 38 - 2 + 5 + 1 = 42. That is the 41 characters of the full text plus
// the separator.
std::size_t HubProtocol::invocationSize(std::string_view target, const boost::json::array& arguments) {
    // The message around its arguments is small: written with none ("[]"), and their own size added.
    return invocation(target, {}, std::nullopt).size() - 2 + json::serializedSize(arguments) + 1;
}

std::string HubProtocol::completionError(std::string_view invocationId, std::string_view error) {
    boost::json::object message;
    message["type"] = static_cast<int>(HubMessage::completion);
    message["invocationId"] = invocationId;
    message["error"] = error;
    return json::serialize(message);
}

std::string HubProtocol::ping() {
    return R"({"type":6})";
}

} // namespace zorvane
