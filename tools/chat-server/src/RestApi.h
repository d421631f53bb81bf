#pragma once

#include "ChatState.h"
#include "HttpTypes.h"
#include "RequestTarget.h"
#include "Router.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace zorvane::chatserver {

// The REST endpoints under "/api" and the uploaded files under "/files/<stored name>". Each handler reads
// its parameters, asks ChatState and writes the reply envelope; none of them keeps state of its own.
class RestApi {
  public:
    explicit RestApi(ChatState& state) : state_(state) {}

    // Adds every route and makes the router accept the tokens issued here.
    void install(Router& router);

    // Bounds of one history page request.
    static constexpr std::int64_t maxPageSize = 100;

    // How often the file under a stored name was served, so that a test can see a client fetch it once.
    std::size_t fileFetches(std::string_view storedName) const;

  private:
    HttpResponse accessToken(const HttpRequest& request, const RequestTarget& target);
    HttpResponse conversations(const HttpRequest& request, const RequestTarget& target);
    HttpResponse topics(const HttpRequest& request, const RequestTarget& target);
    HttpResponse organisation(const HttpRequest& request, const RequestTarget& target);
    HttpResponse businessHours(const HttpRequest& request, const RequestTarget& target);
    HttpResponse upload(const HttpRequest& request, const RequestTarget& target);
    HttpReply storedFile(const HttpRequest& request, const RequestTarget& target);

    ChatState& state_;
    mutable std::mutex fetchesMutex_;
    std::map<std::string, std::size_t, std::less<>> fileFetches_;
};

} // namespace zorvane::chatserver
