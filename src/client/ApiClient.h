#pragma once

#include "client/ApiError.h"
#include "host_constants/HostEndpoint.h"
#include "records/UploadFilesData.h"
#include "records/UploadFilesDataModel.h"
#include "records/UserChatSettingModel.h"
#include "records/WebResponseForOrganization.h"
#include "records/WebResponseForTopics.h"
#include "records/WebResponnse.h"

#include <boost/json/object.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

class Session;

// The client of the chat server's REST API (and of the host service's chat-setting calls). Every call ends
// in exactly one of its two callbacks, on the main loop — except the invalid-URL failure, reported at once
// on the caller's thread. Failure texts: "Please check your internet connection" (no URL could be formed),
// the status text ("Optional(401)", or "nil" when no HTTP reply arrived), or "nil" (the body does not
// decode). A reply with a status outside 2xx always fails, whatever its body decodes to. Beside the text,
// every failure carries its typed `ApiError`: see `currentError` and `typedFailure`.
class ApiClient {
  public:
    using Failure = std::function<void(std::optional<std::string>)>;
    template <class Reply> using Success = std::function<void(const Reply&)>;
    using TypedFailure = std::function<void(const ApiError&)>;

    // The failure being reported while a failure callback of a call runs on this thread; null at any
    // other time.
    static const ApiError* currentError();
    // A failure callback that receives the typed failure instead of its text (outside a call of this
    // client, e.g. from a stand-in client, it reads the kind from the text).
    static Failure typedFailure(TypedFailure onFailure);

    // The largest history page taken, in bytes: a page is read as it arrives, a message that alone passes
    // the limit is left out of it with a line and the rest kept; the transfer stops once what the page keeps
    // passes it and the page fails ("The reply passes the size limit of N bytes."), so a page beyond any sane
    // size never fills memory. The chat screen's hub messages share the setting, and the rule.
    static constexpr std::size_t defaultMaximumReplyBytes = 32 * 1024 * 1024;
    static void setMaximumReplyBytes(std::size_t bytes);
    static std::size_t maximumReplyBytes();

    static ApiClient& sheard();
    // Replaces the shared instance (the host, or a test pointing the widget at another server); null makes
    // a fresh one from the current settings at the next access.
    static std::shared_ptr<ApiClient> install(std::shared_ptr<ApiClient> client);

    ApiClient();
    virtual ~ApiClient();

    // Builders of further host paths; only getBaseUrl puts a base address (baseURL) in front. A text argument
    // is percent-encoded as one path segment ("/", "?", "#", "%" and blanks encoded; an argument that is only
    // "." or ".." has its dots encoded), so it cannot add segments, a query or a fragment, nor be a dot-segment
    // of the path as written. getBaseUrl encodes each "/"-separated part of its argument that way.
    virtual std::string getBaseUrl(const std::string& url) const;
    virtual std::string getIndividualSetting(const std::string& taxformId) const;
    virtual std::string deleteNotificationApi(const std::string& notificationId) const;
    virtual std::string readNotificationApi(const std::string& notificationId) const;
    virtual std::string favouriteUserAccount(const std::string& id) const;
    virtual std::string switchUserAccount(const std::string& id) const;
    virtual std::string deatchProfile(std::int64_t id) const;
    virtual std::string deatchAuthorizer(std::int64_t id) const;

    // Roots of the host application's own services.
    const std::string baseURL_sttaus_api;
    const std::string baseURL_sttaus_api_qa;
    const std::string baseURL;
    const std::string blogUrl;
    const std::string blogBaseUrl;
    const std::string blogNewBaseUrl;
    const std::optional<std::string> deviceID;

  private:
    // The defaults key of the host application's own access token (the key CustomUserDefaultChat keeps it under).
    const std::string tokenstr = "token";

    // The host service's endpoint fields, userChatSetting last (the list is host_constants/HostEndpoint.h).
    ZORVANE_HOST_ENDPOINTS(ZORVANE_HOST_ENDPOINT_FIELD)

  public:
    // The same list as rows, in declaration order.
    static constexpr auto hostEndpoints =
        std::to_array<HostEndpoint>({ZORVANE_HOST_ENDPOINTS(ZORVANE_HOST_ENDPOINT_ROW)});

    // The chat server's REST root: the settings' chat root and "api", one "/" between them, fixed when the
    // client is made.
    const std::string baseURLChat;

    virtual std::optional<boost::json::object> jsonToDictionary(std::string_view text);
    virtual std::optional<std::vector<boost::json::object>> jsonToDictionaryArray(std::string_view text);
    virtual std::optional<std::map<std::string, boost::json::object>> convertToDictionary(std::string_view text);

    virtual void sendChatSetting(const UserChatSettingModel& userChatSettingModel, Success<WebResponnse> onSuccess,
                                 Failure onFailure);
    virtual void getUserChatSetting(Success<UserChatSettingWebresponse> onSuccess, Failure onFailure);

    virtual void getAccessTokenByChannelId(const std::string& channelId, Success<WebResponnse> onSuccess,
                                           Failure onFailure);
    // Where getAccessTokenByChannelId asks, without its query.
    std::string accessTokenUrl() const { return baseURLChat + accessTokenByChannelId; }
    virtual void getCustomerConversationsByEmail(std::int64_t pageNumber, std::int64_t pageSize,
                                                 const std::string& conversationUId, std::int64_t customerId,
                                                 const std::string& email,
                                                 Success<WebResponseConversationByUUID> onSuccess, Failure onFailure);
    virtual void getTopicByEmail(const std::string& email, Success<WebResponseForTopics> onSuccess, Failure onFailure);
    virtual void getOrganizationApi(Success<WebResponseForOrganization> onSuccess, Failure onFailure);
    virtual void getIsValidateBusinessHourApi(const std::string& utcHours, std::int64_t dayIndex,
                                              Success<WebResponseBusinessHours> onSuccess, Failure onFailure);

    virtual void uplaodFiles(const std::string& conversationUdId, const std::vector<UploadFilesDataModel>& multipartList,
                             Success<WebResonseUploadFile> onSuccess, Failure onFailure);
    // Taken by value: a list handed over with std::move reaches the worker that encodes it without a copy.
    virtual void uploadFilesNew(std::vector<UploadFilesDataModel> filesNew, Success<MultiFilesResponseModel> onSuccess,
                                Failure onFailure);

  private:
    const std::string accessTokenByChannelId = "/ChatHub/GetAccessToken";
    const std::string customerConversationsByEmail = "/Chat/GetCustomerConversationsByEmail";
    const std::string uploadFilesApi = "/Chat/UploadFiles_IOS";
    const std::string TopicByEmail = "/Topic/GetTopicsByEmail";
    const std::string getOrganizationApiPath = "/Organization/GetOrganization";
    const std::string validateBusinessHours = "/BusinessHours/IsValidBusinessHour";
    const std::string uploadFilesNewPath = "/Chat/UploadFilesNew";
};

} // namespace zorvane
