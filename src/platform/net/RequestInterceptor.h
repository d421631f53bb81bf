#pragma once

#include "platform/foundation/Result.h"
#include "platform/net/Response.h"
#include "platform/net/RetryResult.h"
#include "platform/net/URLRequest.h"

#include <functional>

namespace zorvane {

class Session;

// Changes requests before they go out (adapter) and decides what happens after a failure (retrier), e.g.
// adding a bearer token and refreshing it after a 401. Both run on the main loop and must answer through
// their completion exactly once, at once or later (after a token refresh).
class RequestInterceptor {
  public:
    virtual ~RequestInterceptor() = default;

    // Passes the request through unchanged by default. An error fails the request without sending it.
    virtual void adapt(const URLRequest& request, const Session& session,
                       std::function<void(Result<URLRequest>)> completion) {
        (void)session;
        completion(request);
    }

    // `failed` holds the request as sent, its error and any status (a 401 for a token refresh);
    // `retryCount` is how many times this request has been retried already, so retriers can bound it.
    virtual void retry(const Response& failed, const Session& session, int retryCount,
                       std::function<void(RetryResult)> completion) {
        (void)failed, (void)session, (void)retryCount;
        completion(RetryResult::doNotRetry());
    }
};

} // namespace zorvane
