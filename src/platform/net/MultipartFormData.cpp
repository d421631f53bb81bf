/*
 * Builds a multipart/form-data body in memory. Parts are kept in order, and encode writes each one
 * as a boundary line, a Content-Disposition header, a Content-Type line when given, a blank line,
 * the data and a line break, then the closing delimiter. For boundary "b" and one part named "a"
 * holding "hi", the body is "--b", the header, an empty line, "hi", then "--b--", each ending in
 * CRLF.
 */
#include "platform/net/MultipartFormData.h"

#include <cstdio>
#include <random>

namespace zorvane {

namespace {

// Quotes and line breaks in names are percent-encoded (as browsers do), so a file name cannot add header
// lines or end its quoted string.
std::string quotedParameter(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"') out += "%22";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else if (c != '\0') out += c;
    }
    return out;
}

void appendText(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

MultipartFormData::MultipartFormData() {
    std::random_device random;
    char text[64];
    // Two random 32-bit values, printed as 16 hex digits in all, follow a fixed prefix.
    std::snprintf(text, sizeof text, "zorvane.boundary.%08x%08x", random(), random());
    boundary_ = text;
}

void MultipartFormData::append(Bytes data, std::string name, std::optional<std::string> fileName,
                               std::optional<std::string> mimeType) {
    parts_.push_back(Part{std::move(name), std::move(fileName), std::move(mimeType), std::move(data)});
}

void MultipartFormData::append(const std::string& value, std::string name) {
    append(Bytes(value.begin(), value.end()), std::move(name));
}

std::string MultipartFormData::contentType() const {
    return "multipart/form-data; boundary=" + boundary_;
}

Result<Bytes> MultipartFormData::encode() const {
    Bytes out;
    for (const auto& part : parts_) {
        std::string head = "--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"" + quotedParameter(part.name) + "\"";
        if (part.fileName) head += "; filename=\"" + quotedParameter(*part.fileName) + "\"";
        head += "\r\n";
        if (part.mimeType) head += "Content-Type: " + quotedParameter(*part.mimeType) + "\r\n";
        head += "\r\n";
        // The limit is checked before appending, counting the header, the data and the trailing
        // CRLF, so an oversized part fails without its bytes being copied.
        if (out.size() + head.size() + part.data.size() + 2 > maximumBodySize)
            return Result<Bytes>::failure(ErrorKind::invalidValue, "The form data passes the in-memory limit of 10000000 bytes.");
        appendText(out, head);
        out.insert(out.end(), part.data.begin(), part.data.end());
        appendText(out, "\r\n");
    }
    appendText(out, "--" + boundary_ + "--\r\n");
    // The closing delimiter can still push a body that fit part by part over the limit.
    if (out.size() > maximumBodySize)
        return Result<Bytes>::failure(ErrorKind::invalidValue, "The form data passes the in-memory limit of 10000000 bytes.");
    return out;
}

} // namespace zorvane
