#include "platform/foundation/URL.h"

// Boost.URL's compiled part lives in this one translation unit; the library itself is not linked.
#include <boost/url/src.hpp>

#include <boost/url.hpp>

#include <filesystem>

namespace zorvane {

namespace {

// Only URL's own, already validated texts come here.
boost::urls::url_view view(const std::string& text) { return boost::urls::parse_uri_reference(text).value(); }

} // namespace

std::optional<URL> URL::make(std::string_view text) {
    if (text.empty()) return std::nullopt;
    auto parsed = boost::urls::parse_uri_reference(text);
    if (!parsed) return std::nullopt;
    // Boost.URL 1.81 ends a port at its first non-digit and takes the rest ("host:port/" -> path "port/")
    // as a path; after an authority a path must start with "/", so such a text is rejected here.
    const auto path = parsed->encoded_path();
    if (parsed->has_authority() && !path.empty() && path.front() != '/') return std::nullopt;
    return URL(std::string(text));
}

URL URL::fileURL(std::string_view path, bool isDirectory) {
    std::filesystem::path absolute(path);
    if (absolute.is_relative()) {
        std::error_code ignored; // without a current directory the path stays as given, made absolute
        absolute = std::filesystem::absolute(absolute, ignored);
        if (absolute.empty()) absolute = std::filesystem::path("/") / path;
    }
    std::string decoded = absolute.lexically_normal().string();
    if (isDirectory && decoded.back() != '/') decoded += '/';
    if (!isDirectory && decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
    boost::urls::url url;
    url.set_scheme("file");
    url.set_encoded_authority("");
    url.set_path(decoded);
    return URL(std::string(url.buffer()));
}

std::string URL::scheme() const {
    std::string scheme(view(text_).scheme());
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return scheme;
}

std::string URL::host() const { return view(text_).host(); }

std::string URL::port() const { return view(text_).port(); }

std::string URL::path() const {
    std::string decoded = view(text_).path();
    if (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
    return decoded;
}

std::string URL::lastPathComponent() const {
    const std::string whole = path();
    if (whole == "/") return whole;
    const auto slash = whole.rfind('/');
    return slash == std::string::npos ? whole : whole.substr(slash + 1);
}

std::string URL::pathExtension() const {
    const std::string last = lastPathComponent();
    const auto dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return last.substr(dot + 1);
}

URL URL::appendingPathComponent(std::string_view component) const {
    boost::urls::url url(view(text_));
    auto segments = url.segments();
    // "/dir/" ends with an empty segment: the new component takes its place instead of doubling the "/".
    if (!segments.empty() && segments.back().empty()) segments.pop_back();
    while (!component.empty()) {
        const auto slash = component.find('/');
        const std::string_view part = component.substr(0, slash);
        if (!part.empty()) segments.push_back(part);
        if (slash == std::string_view::npos) break;
        component.remove_prefix(slash + 1);
    }
    return URL(std::string(url.buffer()));
}

} // namespace zorvane
