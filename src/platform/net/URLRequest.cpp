/*
 * Sets or removes header fields, renders a request for logs without its query, fragment or user
 * info, and checks that the URL is an absolute http or https URL with a host.
 */
#include "platform/net/URLRequest.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace zorvane {

void URLRequest::setValue(std::optional<std::string> value, std::string_view forHTTPHeaderField) {
    if (value)
        headers.set(forHTTPHeaderField, std::move(*value));
    else
        headers.remove(forHTTPHeaderField);
}

std::string URLRequest::description() const {
    // Relative references parse here too, so only text that is not a URI reference at all gives
    // "<invalid URL>".
    auto parsed = boost::urls::parse_uri_reference(url);
    if (!parsed) return method + " <invalid URL>";
    boost::urls::url shown(*parsed);
    shown.remove_query();
    shown.remove_fragment();
    shown.remove_userinfo();
    return method + " " + std::string(shown.buffer());
}

Result<void> URLRequest::checkURL() const {
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed) return Result<void>::failure(ErrorKind::other, "invalidURL");
    const std::string scheme(parsed->scheme());
    // Only an unsupported scheme fails with the network kind; a URL that does not parse or has no
    // host fails with the other kind, for example "http:/path".
    if (scheme != "http" && scheme != "https")
        return Result<void>::failure(ErrorKind::network, "Unsupported URL: only http and https are allowed.");
    if (parsed->host().empty()) return Result<void>::failure(ErrorKind::other, "invalidURL");
    return Result<void>::success();
}

} // namespace zorvane
