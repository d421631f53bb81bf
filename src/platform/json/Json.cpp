/*
 * Wraps Boost.JSON parsing and serialization with a nesting cap and a top-level check. It counts a
 * value's compact serialized length without building the text, and pretty-prints with two-space
 * indentation. It also checks or repairs UTF-8 through one shared sequence-length helper, and
 * converts snake-case keys to camel case. sanitizeUtf8 first asks isValidUtf8 and rebuilds the
 * text only when that check fails.
 */
#include "platform/json/Json.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <charconv>

namespace zorvane::json {

namespace {

// Given to the parser as its max_depth, so deeper text fails with a parse error instead of
// recursing further.
constexpr std::size_t maxNestingDepth = 64;

// ASCII-only case mapping that ignores the C locale, so bytes of multi-byte UTF-8 pass unchanged.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is ill-formed.
std::size_t utf8SequenceLength(std::string_view s) {
    // The caller must pass a non-empty view, because the first byte is read without a check.
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return 1;
    // Checks that byte i lies in [lo, hi], which defaults to the plain continuation range; an
    // index past the end counts as ill-formed, so a sequence cut off at the end yields 0.
    auto cont = [&](std::size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
        if (i >= s.size()) return false;
        const auto b = static_cast<unsigned char>(s[i]);
        return b >= lo && b <= hi;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
    // Narrowed second-byte ranges reject overlong forms (E0 needs A0 or above, F0 needs 90 or
    // above) and code points past U+10FFFF (F4 allows only up to 8F); C0, C1 and F5 and above fall
    // through to 0.
    if (b0 == 0xE0) return cont(1, 0xA0, 0xBF) && cont(2) ? 3 : 0;
    if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) return cont(1) && cont(2) ? 3 : 0;
    if (b0 == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0; // no surrogates
    if (b0 == 0xF0) return cont(1, 0x90, 0xBF) && cont(2) && cont(3) ? 4 : 0;
    if (b0 >= 0xF1 && b0 <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (b0 == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

} // namespace

Result<boost::json::value> parse(std::string_view bytes, bool allowFragments, boost::json::storage_ptr storage) {
    boost::json::parse_options options;
    options.max_depth = maxNestingDepth;
    boost::system::error_code ec;
    boost::json::value value = boost::json::parse(bytes, ec, std::move(storage), options);
    if (ec) {
        return Result<boost::json::value>::failure(ErrorKind::dataCorrupted,
                                                   "The data is not valid JSON: " + ec.message() + ".");
    }
    // For example, the text 42 parses but is refused here unless fragments are allowed.
    if (!allowFragments && !value.is_object() && !value.is_array()) {
        return Result<boost::json::value>::failure(
            ErrorKind::dataCorrupted, "The JSON text's top level is neither an object nor an array.");
    }
    return value;
}

std::string serialize(const boost::json::value& value) { return boost::json::serialize(value); }

namespace {

// Starts at 2 for the quotes. A quote, a backslash or one of the five named controls costs two
// bytes, and any other byte below 0x20 costs six; for example, a newline after the letter a gives
// 2 + 1 + 2 = 5.
std::size_t quotedSize(std::string_view text) {
    std::size_t size = 2;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') size += 2;
        else if (byte < 0x20) size += 6; // \u00XX
        else size += 1;
    }
    return size;
}

template <class Integer> std::size_t digitsOf(Integer number) {
    // 24 characters hold any 64-bit integer with its sign (at most 20), so to_chars cannot run out
    // of room.
    char digits[24];
    return static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
}

} // namespace

std::size_t serializedSize(const boost::json::value& value) {
    switch (value.kind()) {
    case boost::json::kind::null: return 4;
    case boost::json::kind::bool_: return value.get_bool() ? 4 : 5;
    case boost::json::kind::int64: return digitsOf(value.get_int64());
    case boost::json::kind::uint64: return digitsOf(value.get_uint64());
    // Rare in a message, and written by the library's own rules: asked of it.
    case boost::json::kind::double_: return boost::json::serialize(value).size();
    case boost::json::kind::string: return quotedSize(value.get_string());
    case boost::json::kind::array: return serializedSize(value.get_array());
    case boost::json::kind::object: {
        const auto& object = value.get_object();
        // Two braces plus one comma between each pair of members, and each member adds its quoted
        // key and a colon; for example, {"a":1} gives 2 + 0 + (3 + 1 + 1) = 7.
        std::size_t size = 2 + (object.empty() ? 0 : object.size() - 1);
        for (const auto& member : object) size += quotedSize(member.key()) + 1 + serializedSize(member.value());
        return size;
    }
    }
    // Reached by none of the kinds handled above; it keeps every path returning a value.
    return 0;
}

std::size_t serializedSize(const boost::json::array& array) {
    std::size_t size = 2 + (array.empty() ? 0 : array.size() - 1);
    for (const auto& element : array) size += serializedSize(element);
    return size;
}

namespace {

void pretty(const boost::json::value& value, std::string& out, int depth) {
    const auto indent = [&](int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); };
    // An empty object or array falls to the last branch and prints as {} or [] on one line.
    if (const auto* object = value.if_object(); object && !object->empty()) {
        out += "{\n";
        std::size_t i = 0;
        for (const auto& member : *object) {
            indent(depth + 1);
            // The key goes through serialize so it is quoted and escaped like any string.
            out += boost::json::serialize(boost::json::value(member.key())) + " : ";
            pretty(member.value(), out, depth + 1);
            // A comma follows every member but the last, counted with i because object iteration
            // gives no index.
            out += ++i < object->size() ? ",\n" : "\n";
        }
        indent(depth);
        out += '}';
    } else if (const auto* array = value.if_array(); array && !array->empty()) {
        out += "[\n";
        for (std::size_t i = 0; i < array->size(); ++i) {
            indent(depth + 1);
            pretty((*array)[i], out, depth + 1);
            out += i + 1 < array->size() ? ",\n" : "\n";
        }
        indent(depth);
        out += ']';
    } else {
        out += boost::json::serialize(value);
    }
}

} // namespace

std::string prettyPrint(const boost::json::value& value) {
    std::string out;
    pretty(value, out, 0);
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        // A multi-byte sequence is skipped whole; an ill-formed byte ends the check at once.
        const std::size_t n = utf8SequenceLength(bytes.substr(i));
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string sanitizeUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    // Each bad byte grows to three, so the reserve is only a starting guess.
    out.reserve(bytes.size() + 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t n = utf8SequenceLength(bytes.substr(i));
        // Each ill-formed byte gets its own U+FFFD and scanning resumes at the next byte, so a
        // two-byte prefix of a three-byte sequence gives two replacement characters.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string convertFromSnakeCase(std::string_view key) {
    const std::size_t first = key.find_first_not_of('_');
    // An empty key, or one of underscores only, passes unchanged.
    if (first == std::string_view::npos) return std::string(key);
    const std::size_t last = key.find_last_not_of('_');
    const std::string_view middle = key.substr(first, last - first + 1);
    // With no inner underscore there is nothing to convert: "_id_" stays as it is.
    if (middle.find('_') == std::string_view::npos) return std::string(key);

    // Leading underscores are copied first and trailing ones appended at the end.
    std::string out(key.substr(0, first));
    bool firstPart = true;
    std::size_t pos = 0;
    while (pos < middle.size()) {
        const std::size_t end = std::min(middle.find('_', pos), middle.size());
        // Runs of underscores make empty parts, which are skipped. The first part is all
        // lowercase, and later ones get a capital first byte, so "Token__EXPIRE" becomes
        // "tokenExpire".
        if (end > pos) {
            const std::string_view part = middle.substr(pos, end - pos);
            for (std::size_t i = 0; i < part.size(); ++i) {
                out += (!firstPart && i == 0) ? asciiUpper(part[i]) : asciiLower(part[i]);
            }
            firstPart = false;
        }
        // For the last part, end equals the size, so pos passes the end and the loop stops.
        pos = end + 1;
    }
    out.append(key.substr(last + 1));
    return out;
}

} // namespace zorvane::json
