#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

// A URL or relative reference (RFC 3986), parsed with Boost.URL. Only valid texts become a URL, so
// `make` is also the widget's validity test for links and endpoints.
class URL {
  public:
    // None for an empty text or one that is not a URI reference (a blank, a stray "%", a bad port...).
    static std::optional<URL> make(std::string_view text);
    // A "file://" URL for a local path, percent-encoded as needed. A relative path is taken from the
    // current directory; a directory URL ends with "/".
    static URL fileURL(std::string_view path, bool isDirectory = false);

    const std::string& absoluteString() const { return text_; }
    // Lower-case scheme ("https"), empty for a relative reference.
    std::string scheme() const;
    // Decoded host, empty when there is none.
    std::string host() const;
    // The port as written; empty when the URL names none.
    std::string port() const;
    bool isFileURL() const { return scheme() == "file"; }
    // The decoded path, without a trailing "/" except for the root itself.
    std::string path() const;
    // The decoded last segment; "/" for the root, empty for an empty path.
    std::string lastPathComponent() const;
    // What follows the last "." of the last component; empty when there is none or the only dot leads
    // (".profile" has no extension).
    std::string pathExtension() const;
    // A new URL with the component(s) added to the path; "/" in `component` separates components and
    // everything else is percent-encoded as needed.
    URL appendingPathComponent(std::string_view component) const;

    friend bool operator==(const URL&, const URL&) = default;

  private:
    explicit URL(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

} // namespace zorvane
