#pragma once

#include "HttpTypes.h"

#include <boost/beast/http/status.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <string_view>

namespace zorvane::chatserver {

// The JSON replies of the REST API: the envelope every reply comes in and the response that carries it.
class JsonReply {
  public:
    // {"isSuccess":…, "message":…, "id":…}; the caller adds "result" and any fields of its own.
    static boost::json::object envelope(bool isSuccess, std::string_view message, std::int64_t id = 0);
    static HttpResponse make(const HttpRequest& request, boost::beast::http::status status,
                             const boost::json::value& body);
    // A failed envelope with no result.
    static HttpResponse failure(const HttpRequest& request, boost::beast::http::status status,
                                std::string_view message);
};

} // namespace zorvane::chatserver
