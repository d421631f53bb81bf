/*
 * Builds the two parameter encoders sessions use: one percent-encodes parameters into the URL
 * query, the other serializes them as a JSON object body. Both are lambdas that take the request
 * by value and return it changed, or a failure. The query path recurses through JSON arrays and
 * objects and flattens them into bracketed names. The JSON path first walks each value to reject
 * numbers JSON cannot represent.
 */
#include "platform/net/ParameterEncoding.h"

#include "platform/json/Json.h"

#include <boost/url/encode.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <boost/url/url.hpp>

#include <charconv>
#include <cmath>

namespace zorvane {

namespace {

// Only unreserved characters stay as they are, so "&", "=", "/", "+" and blanks inside a name or value can
// never split or alter the query.
std::string encodeComponent(std::string_view text) {
    return boost::urls::encode(text, boost::urls::unreserved_chars);
}

// Flattens one parameter into name=value pairs appended to `out`, with '&' added only when `out`
// already holds text. Bracketed names are built before encoding, so the brackets are escaped too:
// {"a": [1, 2]} yields a%5B%5D=1&a%5B%5D=2, and {"o": {"k": true}} yields o%5Bk%5D=1. Null gives
// an empty value ("n="), and an empty array or object adds nothing.
void appendPairs(std::string& out, const std::string& name, const boost::json::value& value) {
    auto add = [&](const std::string& text) {
        if (!out.empty()) out += '&';
        out += encodeComponent(name);
        out += '=';
        out += encodeComponent(text);
    };
    switch (value.kind()) {
    case boost::json::kind::string: add(std::string(value.get_string())); break;
    case boost::json::kind::int64: add(std::to_string(value.get_int64())); break;
    case boost::json::kind::uint64: add(std::to_string(value.get_uint64())); break;
    case boost::json::kind::double_: {
        // Shortest round-trip form ("1.5", not JSON's "1.5E0").
        char buffer[32];
        auto end = std::to_chars(buffer, buffer + sizeof buffer, value.get_double()).ptr;
        add(std::string(buffer, end));
        break;
    }
    case boost::json::kind::bool_: add(value.get_bool() ? "1" : "0"); break;
    case boost::json::kind::null: add(""); break;
    case boost::json::kind::array:
        for (const auto& element : value.get_array())
            appendPairs(out, name + "[]", element);
        break;
    case boost::json::kind::object:
        for (const auto& member : value.get_object())
            appendPairs(out, name + "[" + std::string(member.key()) + "]", member.value());
        break;
    }
}

// Walks arrays and objects depth-first and stops at the first NaN or infinity, for which JSON has
// no literal; every other scalar passes.
bool isFinite(const boost::json::value& value) {
    switch (value.kind()) {
    case boost::json::kind::double_: return std::isfinite(value.get_double());
    case boost::json::kind::array:
        for (const auto& element : value.get_array())
            if (!isFinite(element)) return false;
        return true;
    case boost::json::kind::object:
        for (const auto& member : value.get_object())
            if (!isFinite(member.value())) return false;
        return true;
    default: return true;
    }
}

} // namespace

std::string ParameterEncoding::query(const Parameters& parameters) {
    std::string out;
    for (const auto& [name, value] : parameters)
        appendPairs(out, name, value);
    return out;
}

ParameterEncoder ParameterEncoding::queryString() {
    return [](URLRequest request, const std::optional<Parameters>& parameters) -> Result<URLRequest> {
        // The URL is parsed before the empty-parameters check, so an unparsable URL fails even
        // when there is nothing to add.
        auto parsed = boost::urls::parse_uri(request.url);
        if (!parsed) return Result<URLRequest>::failure(ErrorKind::other, "invalidURL");
        if (!parameters || parameters->empty()) return request;
        boost::urls::url url(*parsed);
        std::string text = query(*parameters);
        // An existing non-empty query stays in front: "?x=1" plus {"a": 2} becomes "?x=1&a=2"; a
        // bare "?" is simply replaced.
        if (url.has_query() && !url.encoded_query().empty())
            text = std::string(url.encoded_query()) + "&" + text;
        url.set_encoded_query(text);
        request.url = std::string(url.buffer());
        return request;
    };
}

ParameterEncoder ParameterEncoding::json() {
    return [](URLRequest request, const std::optional<Parameters>& parameters) -> Result<URLRequest> {
        // Absent parameters leave the body untouched, but an empty map still produces the body
        // "{}".
        if (!parameters) return request;
        boost::json::object object;
        for (const auto& [name, value] : *parameters) {
            if (!isFinite(value))
                return Result<URLRequest>::failure(ErrorKind::invalidValue,
                                                   "jsonEncodingFailed(a non-finite number in \"" + name + "\")");
            object[::zorvane::json::sanitizeUtf8(name)] = value;
        }
        const std::string text = ::zorvane::json::serialize(object);
        request.body = Bytes(text.begin(), text.end());
        // A Content-Type the caller set is kept; only a missing one is filled in.
        if (!request.value("Content-Type")) request.setValue("application/json; charset=utf-8", "Content-Type");
        return request;
    };
}

} // namespace zorvane
