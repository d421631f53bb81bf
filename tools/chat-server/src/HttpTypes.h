#pragma once

#include "SourceBody.h"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <variant>

namespace zorvane::chatserver {

// The request and response shape the server reads and writes; bodies are small enough (bounded by
// ServerConfig::bodyLimit) to live in a string.
using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;
// A stored file, read from where it is kept while it is sent.
using StreamedResponse = boost::beast::http::response<SourceBody>;
using HttpReply = std::variant<HttpResponse, StreamedResponse>;

} // namespace zorvane::chatserver
