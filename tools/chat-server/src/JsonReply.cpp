/*
 * Builds the REST API's JSON responses. envelope makes the common object, make serializes any JSON
 * value into a response, and failure joins the two for an unsuccessful reply with id 0.
 */
#include "JsonReply.h"

#include <boost/beast/http/field.hpp>
#include <boost/json/serialize.hpp>

namespace zorvane::chatserver {

namespace http = boost::beast::http;

boost::json::object JsonReply::envelope(bool isSuccess, std::string_view message, std::int64_t id) {
    boost::json::object object;
    object["isSuccess"] = isSuccess;
    object["message"] = message;
    object["id"] = id;
    return object;
}

HttpResponse JsonReply::make(const HttpRequest& request, http::status status, const boost::json::value& body) {
    // Answers in the request's own HTTP version, so an HTTP/1.0 client gets a 1.0 response.
    HttpResponse response{status, request.version()};
    response.set(http::field::content_type, "application/json; charset=utf-8");
    response.body() = boost::json::serialize(body);
    return response;
}

HttpResponse JsonReply::failure(const HttpRequest& request, http::status status, std::string_view message) {
    return make(request, status, envelope(false, message));
}

} // namespace zorvane::chatserver
