/*
 * Parses hub URLs with Boost.URL. make splits a URL into what one request needs: security, the
 * host and port to resolve, the Host header and the request target. negotiateURL and webSocketURL
 * derive the negotiate and WebSocket URLs from the hub URL. All three go through parseAbsolute, so
 * a relative or host-less URL fails the same way with a network-kind error.
 */
#include "platform/hub/HubEndpoint.h"

#include <boost/url/encode.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <boost/url/url.hpp>

namespace zorvane {

namespace {

Error badURL(std::string_view why) {
    return Error{ErrorKind::network, "The hub URL cannot be used: " + std::string(why)};
}

Result<boost::urls::url> parseAbsolute(std::string_view text) {
    auto parsed = boost::urls::parse_uri(text);
    // parse_uri requires a scheme, so a relative URL such as "/hub" fails here.
    if (!parsed) return badURL("it is not an absolute URL.");
    boost::urls::url url(*parsed);
    url.normalize_scheme();
    if (!url.has_authority() || url.encoded_host().empty()) return badURL("it has no host.");
    return url;
}

// Everything but the unreserved characters is escaped: servers read "+" in a query as a space, and
// tokens and connection tokens may hold it.
void setQueryValue(boost::urls::url& url, std::string_view key, std::string_view value) {
    // Escapes every character outside the unreserved set; for example, "a+b" is sent as "a%2Bb".
    // set replaces a value the key already has instead of adding a second one.
    const std::string encoded = boost::urls::encode(value, boost::urls::unreserved_chars);
    url.encoded_params().set(key, encoded);
}

} // namespace

Result<HubEndpoint> HubEndpoint::make(std::string_view text) {
    auto url = parseAbsolute(text);
    if (!url) return url.error();
    const std::string scheme(url->scheme());
    HubEndpoint endpoint;
    if (scheme == "https" || scheme == "wss") {
        endpoint.secure = true;
    } else if (scheme != "http" && scheme != "ws") {
        return badURL("only http, https, ws and wss are supported.");
    }
    endpoint.host = url->host_address();
    const std::string defaultPort = endpoint.secure ? "443" : "80";
    endpoint.port = url->has_port() && !url->port().empty() ? std::string(url->port()) : defaultPort;
    // encoded_host keeps an IPv6 literal's brackets for the header, while host_address above drops
    // them for resolving.
    endpoint.hostHeader = std::string(url->encoded_host());
    if (endpoint.port != defaultPort) endpoint.hostHeader += ":" + endpoint.port;
    endpoint.target = std::string(url->encoded_path());
    // An empty path becomes "/". The fragment never enters the target.
    if (endpoint.target.empty()) endpoint.target = "/";
    if (url->has_query()) endpoint.target += "?" + std::string(url->encoded_query());
    return endpoint;
}

Result<std::string> HubEndpoint::negotiateURL(std::string_view hubURL) {
    auto url = parseAbsolute(hubURL);
    if (!url) return url.error();
    std::string path(url->encoded_path());
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    url->set_encoded_path(path + "/negotiate");
    // Replaces any negotiateVersion already in the hub's query and keeps its other parameters.
    url->params().set("negotiateVersion", "1");
    url->remove_fragment();
    return std::string(url->buffer());
}

Result<std::string> HubEndpoint::webSocketURL(std::string_view hubURL, std::string_view connectionToken,
                                              std::string_view accessToken) {
    auto url = parseAbsolute(hubURL);
    if (!url) return url.error();
    const std::string scheme(url->scheme());
    // Only the scheme changes; the host, path and existing query stay as they were.
    if (scheme == "http") url->set_scheme("ws");
    else if (scheme == "https") url->set_scheme("wss");
    else if (scheme != "ws" && scheme != "wss") return badURL("only http, https, ws and wss are supported.");
    // "id" is always set, even when the connection token is empty.
    setQueryValue(*url, "id", connectionToken);
    // Sent in the query as well as the header: servers behind proxies that strip the header still
    // get it, as the protocol's WebSocket transport expects.
    if (!accessToken.empty()) setQueryValue(*url, "access_token", accessToken);
    url->remove_fragment();
    return std::string(url->buffer());
}

} // namespace zorvane
