#include "platform/json/RecordCoder.h"

#include "platform/json/Json.h"

#include <boost/json/serialize.hpp>

#include <limits>

namespace zorvane::json::detail {

namespace {

constexpr double twoTo53 = 9007199254740992.0;

std::string foundText(const Failure& failure) { return failure.found.empty() ? "" : ", found " + failure.found; }

} // namespace

std::string pathText(const std::vector<PathSegment>& innermostFirst) {
    std::string text;
    for (auto it = innermostFirst.rbegin(); it != innermostFirst.rend(); ++it) {
        if (it->key) {
            if (!text.empty()) text += '.';
            text += it->key;
        } else {
            text += '[';
            text += std::to_string(it->index);
            text += ']';
        }
    }
    return text;
}

std::string describeFound(const boost::json::value& value) {
    switch (value.kind()) {
    case boost::json::kind::null: return "null";
    case boost::json::kind::bool_: return "a Boolean";
    case boost::json::kind::string: return "a string";
    case boost::json::kind::array: return "an array";
    case boost::json::kind::object: return "an object";
    case boost::json::kind::int64: return "an integer";
    case boost::json::kind::uint64: return "an integer out of range";
    case boost::json::kind::double_: {
        const double d = value.get_double();
        if (std::isfinite(d) && d != std::trunc(d)) return "a number with a fraction";
        return "a number out of range";
    }
    }
    return "a value";
}

Error makeDecodingError(const Failure& failure) {
    std::string path = pathText(failure.path);
    const std::string where = path.empty() ? "the top level" : path;
    std::string message;
    switch (failure.kind) {
    case ErrorKind::keyNotFound: message = "No value for the key " + where + " (expected " + failure.expected + ")."; break;
    case ErrorKind::valueNotFound: message = "Expected " + failure.expected + " at " + where + ", found null."; break;
    default: message = "Expected " + failure.expected + " at " + where + foundText(failure) + "."; break;
    }
    return Error{failure.kind, std::move(message), std::move(path)};
}

Error makeEncodingError(const Failure& failure) {
    std::string path = pathText(failure.path);
    const std::string where = path.empty() ? "the top level" : path;
    return Error{failure.kind, "Cannot encode the value at " + where + ": expected " + failure.expected + ".",
                 std::move(path)};
}

bool integerFrom(const boost::json::value& value, std::int64_t& out) {
    switch (value.kind()) {
    case boost::json::kind::int64: out = value.get_int64(); return true;
    case boost::json::kind::uint64: {
        const std::uint64_t u = value.get_uint64();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        out = static_cast<std::int64_t>(u);
        return true;
    }
    case boost::json::kind::double_: {
        // A whole number written with a fraction or an exponent ("7.0", "1e3"). The parser has already
        // rounded it to a double, so only doubles that hold every integer exactly (below 2^53) are taken:
        // a larger one might stand for a neighbouring integer and is refused rather than misread.
        const double d = value.get_double();
        if (d != std::trunc(d) || !(std::fabs(d) < twoTo53)) return false;
        out = static_cast<std::int64_t>(d);
        return true;
    }
    default: return false;
    }
}

bool numberFrom(const boost::json::value& value, double& out) {
    switch (value.kind()) {
    case boost::json::kind::int64: out = static_cast<double>(value.get_int64()); return true;
    case boost::json::kind::uint64: out = static_cast<double>(value.get_uint64()); return true;
    case boost::json::kind::double_:
        // A literal beyond the double range parses as infinity: no date or number can be read from it.
        out = value.get_double();
        return std::isfinite(out);
    default: return false;
    }
}

boost::json::string makeText(std::string_view text) {
    if (isValidUtf8(text)) return boost::json::string(text);
    return boost::json::string(sanitizeUtf8(text));
}

KeyLookup::KeyLookup(const boost::json::object& object, const DecodeOptions& options)
    : object_(object), convert_(options.keyDecoding == KeyDecoding::convertFromSnakeCase) {
    if (!convert_) return;
    converted_.reserve(object.size());
    for (const auto& member : object) {
        converted_.emplace_back(convertFromSnakeCase(member.key()), &member.value());
    }
}

const boost::json::value* KeyLookup::find(std::string_view key) const {
    if (!convert_) return object_.if_contains(key);
    // Two keys may convert to the same name; the first one in the payload wins.
    for (const auto& [name, value] : converted_) {
        if (name == key) return value;
    }
    return nullptr;
}

Result<boost::json::value> parseForDecoding(std::string_view text, boost::json::monotonic_resource& arena) {
    // Records decode from any top-level value: a record rejects what is not an object itself.
    return parse(text, true, &arena);
}

namespace {

// The serializer's escapes: the two-letter ones it knows, \u00xx (lower-case hex) for the other control
// characters, and the quote and the backslash; every other byte as it is.
void writeEscaped(std::string_view text, TextOut& out) {
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.put(text.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
        case '"': out.put("\\\""); break;
        case '\\': out.put("\\\\"); break;
        case '\b': out.put("\\b"); break;
        case '\t': out.put("\\t"); break;
        case '\n': out.put("\\n"); break;
        case '\f': out.put("\\f"); break;
        case '\r': out.put("\\r"); break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.put(std::string_view(escaped, sizeof escaped));
        }
        }
    }
    out.put(text.substr(plain));
}

} // namespace

void BytesOut::put(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }

void writeText(std::string_view text, TextOut& out) {
    out.put("\"");
    if (isValidUtf8(text)) writeEscaped(text, out);
    else writeEscaped(sanitizeUtf8(text), out);
    out.put("\"");
}

void writeScalar(const boost::json::value& scalar, TextOut& out) { out.put(boost::json::serialize(scalar)); }

} // namespace zorvane::json::detail
