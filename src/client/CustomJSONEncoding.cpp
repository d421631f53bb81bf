/*
 * Turns request parameters into a pretty-printed JSON object body. It checks the URL first and
 * refuses any parameter that holds a non-finite number at any depth. The conversion to
 * ParameterEncoder wraps a copy of the encoding, so it can go wherever an encoder function is
 * expected.
 */
#include "client/CustomJSONEncoding.h"

#include "platform/json/Json.h"

#include <cmath>

namespace zorvane {

namespace {

// JSON has no text for NaN or an infinity: the writer would put another value (or invalid JSON) in the
// body, so such parameters are refused instead.
bool allFinite(const boost::json::value& value) {
    switch (value.kind()) {
    // Only doubles can be non-finite; arrays and objects are searched recursively, and every other
    // kind passes.
    case boost::json::kind::double_: return std::isfinite(value.get_double());
    case boost::json::kind::array:
        for (const auto& element : value.get_array())
            if (!allFinite(element)) return false;
        return true;
    case boost::json::kind::object:
        for (const auto& member : value.get_object())
            if (!allFinite(member.value())) return false;
        return true;
    default: return true;
    }
}

} // namespace

Result<URLRequest> CustomJSONEncoding::encode(URLRequest request, const std::optional<Parameters>& parameters) const {
    if (auto valid = request.checkURL(); !valid) return Result<URLRequest>(valid.error());
    // Without parameters the request comes back unchanged, with no body and no Content-Type set.
    if (!parameters) return request;
    boost::json::object object;
    for (const auto& [name, value] : *parameters) {
        if (!allFinite(value))
            return Result<URLRequest>::failure(ErrorKind::invalidValue,
                                               "jsonEncodingFailed(a non-finite number in \"" + name + "\")");
        // Two names that sanitize to the same text share one key, and the later one overwrites the
        // earlier.
        object[json::sanitizeUtf8(name)] = value;
    }
    const std::string text = json::prettyPrint(object);
    request.body = Bytes(text.begin(), text.end());
    // A Content-Type the caller already set is kept.
    if (!request.value("Content-Type")) request.setValue("application/json", "Content-Type");
    return request;
}

CustomJSONEncoding::operator ParameterEncoder() const {
    // The encoding is captured by value, so the returned callable does not depend on this object
    // staying alive.
    return [encoding = *this](URLRequest request, const std::optional<Parameters>& parameters) {
        return encoding.encode(std::move(request), parameters);
    };
}

} // namespace zorvane
