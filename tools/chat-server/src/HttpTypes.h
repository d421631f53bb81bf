#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace zorvane::chatserver {

// The one request and response shape the server reads and writes; bodies are small enough (bounded
// by ServerConfig::bodyLimit) to live in a string.
using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

} // namespace zorvane::chatserver
