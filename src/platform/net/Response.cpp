/*
 * Reads a finished request's outcome: the status, the raw body, and the body decoded as text or
 * JSON. responseData is the gate the other two readers pass through, so a transfer error or a
 * missing reply fails them before any decoding. Text decoding takes the charset from the
 * Content-Type header and converts bodies that are not UTF-8 with ICU.
 */
#include "platform/net/Response.h"

#include "platform/json/Json.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>

namespace zorvane {

namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The charset parameter of a Content-Type value, lower-cased and unquoted; empty when there is none.
std::string declaredCharset(const std::optional<HTTPURLResponse>& http) {
    if (!http) return {};
    auto type = http->headers.value("Content-Type");
    if (!type) return {};
    const std::string lower = lowered(*type);
    auto at = lower.find("charset=");
    if (at == std::string::npos) return {};
    std::string charset = lower.substr(at + 8);
    charset = charset.substr(0, charset.find(';'));
    std::erase_if(charset, [](char c) { return c == '"' || c == '\'' || std::isspace(static_cast<unsigned char>(c)); });
    return charset;
}

Result<std::string> toUtf8(const Bytes& bytes, const std::string& charset) {
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A body with no declared charset counts as UTF-8, and UTF-8 bodies are only validated, not
    // converted.
    if (charset.empty() || charset == "utf-8" || charset == "utf8") {
        if (!json::isValidUtf8(raw)) return Result<std::string>::failure(ErrorKind::dataCorrupted, "The body is not valid UTF-8.");
        return std::string(raw);
    }
    std::string out(raw.size() * 4 + 4, '\0');
    UErrorCode status = U_ZERO_ERROR;
    UConverter* from = ucnv_open(charset.c_str(), &status);
    UConverter* to = ucnv_open("UTF-8", &status);
    // Both opens share one status, so either one failing reports the charset as unknown; whichever
    // converter did open is closed.
    if (U_FAILURE(status)) {
        if (from) ucnv_close(from);
        if (to) ucnv_close(to);
        return Result<std::string>::failure(ErrorKind::dataCorrupted, "Unknown charset \"" + charset + "\".");
    }
    // The stop callback makes an undecodable byte sequence fail the conversion instead of being
    // replaced, so a bad body is reported rather than silently altered.
    ucnv_setToUCallBack(from, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    char* target = out.data();
    const char* source = raw.data();
    ucnv_convertEx(to, from, &target, out.data() + out.size(), &source, raw.data() + raw.size(), nullptr,
                   nullptr, nullptr, nullptr, true, true, &status);
    ucnv_close(from);
    ucnv_close(to);
    // An output buffer that is too small also shows up as a failure status here; on success the
    // string is cut down to the bytes actually written.
    if (U_FAILURE(status))
        return Result<std::string>::failure(ErrorKind::dataCorrupted, "The body does not decode as " + charset + ".");
    out.resize(static_cast<std::size_t>(target - out.data()));
    return out;
}

} // namespace

std::optional<int> Response::statusCode() const {
    if (!http) return std::nullopt;
    return http->statusCode;
}

Result<Bytes> Response::responseData() const {
    // A recorded error wins over a present status, so a truncated 200 still fails; no error and no
    // status means no reply came back.
    if (error) return *error;
    if (!http) return Result<Bytes>::failure(ErrorKind::network, "No reply arrived.");
    return data.value_or(Bytes{});
}

Result<std::string> Response::responseString() const {
    auto bytes = responseData();
    if (!bytes) return bytes.error();
    return toUtf8(*bytes, declaredCharset(http));
}

Result<boost::json::value> Response::responseJSON(bool allowFragments) const {
    auto bytes = responseData();
    if (!bytes) return bytes.error();
    return json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), allowFragments);
}

} // namespace zorvane
