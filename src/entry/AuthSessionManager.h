#pragma once

#include "platform/net/RequestInterceptor.h"

namespace zorvane {

// Puts the host service's stored access token on requests and, when one is refused with 401, refreshes the
// token pair against the host service and has the request sent again a second later. Installed only on a
// session that is given it; the chat calls never use it.
class AuthSessionManager : public RequestInterceptor {
  public:
    // How many times one request is refreshed and sent again before its failure stands.
    static constexpr int maximumRefreshes = 2;

    void adapt(const URLRequest& request, const Session& session,
               std::function<void(Result<URLRequest>)> completion) override;
    void retry(const Response& failed, const Session& session, int retryCount,
               std::function<void(RetryResult)> completion) override;
};

} // namespace zorvane
