/*
 * Attaches the host service's stored access token to outgoing requests and renews it when that
 * service answers 401. adapt and retry share only UserDefaults::standard(): retry writes the
 * "token", "refreshToken" and expiry keys, and adapt reads "token". Both act only on URLs that
 * isHostService matches. A refresh posts the stored refresh token to the root URL plus "/refresh".
 * On a reply with code 1 it saves the new pair and asks for the request to be sent again.
 */
#include "entry/AuthSessionManager.h"

#include "host_constants/APIUrl.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/json/RecordCoder.h"
#include "platform/net/Session.h"
#include "records/RefreshTokenResponse.h"

namespace zorvane {

namespace {

// The host's token goes only to the host service itself: same scheme, host and port as its root.
bool isHostService(const std::string& url) {
    auto target = URL::make(url);
    auto root = URL::make(std::string(APIUrl::baseurl));
    // A URL that does not parse, or a root that does not parse, counts as not the host service, so
    // the token is withheld.
    if (!target || !root) return false;
    return target->scheme() == root->scheme() && target->host() == root->host() &&
           target->port() == root->port();
}

} // namespace

void AuthSessionManager::adapt(const URLRequest& request, const Session&,
                               std::function<void(Result<URLRequest>)> completion) {
    URLRequest adapted = request;
    if (isHostService(request.url)) {
        // With no stored token, the header is set to an empty value rather than left out.
        adapted.setValue(UserDefaults::standard().string("token").value_or(""), "Authorization");
    }
    completion(std::move(adapted));
}

void AuthSessionManager::retry(const Response& failed, const Session&, int retryCount,
                               std::function<void(RetryResult)> completion) {
    Log::print("request " + failed.request.description() + " failed");
    const auto status = failed.statusCode();
    // With maximumRefreshes at 2, retryCount 0 and 1 each refresh, and 2 gives up. A reply without
    // a status is never retried.
    if (!status || *status != 401 || retryCount >= maximumRefreshes || !isHostService(failed.request.url)) {
        return completion(RetryResult::doNotRetry());
    }
    const std::string url = std::string(APIUrl::baseurl) + "/refresh";
    if (!URL::make(url)) return completion(RetryResult::doNotRetry());

    Parameters body;
    body.emplace("username", boost::json::value(UserDefaults::standard().string("refreshToken").value_or("")));
    // The default session has no interceptor: the refresh itself carries no token and is not retried.
    Session::defaultSession().postJSON(url, std::move(body), HTTPHeaders{}, [completion](const Response& reply) {
        if (!reply.data || reply.data->empty()) return completion(RetryResult::doNotRetry());
        const std::string_view text(reinterpret_cast<const char*>(reply.data->data()), reply.data->size());
        auto decoded = json::decode<RefreshTokenResponse>(text, {json::KeyDecoding::convertFromSnakeCase});
        // Any code other than 1, or a body that does not decode, leaves the stored tokens
        // untouched and lets the failure stand.
        if (!decoded || decoded->code != 1) return completion(RetryResult::doNotRetry());
        const RefreshTokenResponseData& tokens = decoded->response;
        UserDefaults& defaults = UserDefaults::standard();
        // A token taken away must not stay kept, even in a file that cannot be written now.
        if (tokens.token) defaults.set(*tokens.token, "token");
        else defaults.removeObject("token", UserDefaults::Removal::mustNotStayKept);
        defaults.set(tokens.tokenExpireDate, "tokenExpireDate");
        // A reply without a refresh token stores the empty text, which the next refresh sends as
        // it is.
        defaults.set(tokens.refreshToken.value_or(""), "refreshToken");
        defaults.set(tokens.refreshTokenExpireDate, "refreshTokenExpireDate");
        defaults.synchronize();
        completion(RetryResult::retryWithDelay(1.0));
    });
}

} // namespace zorvane
