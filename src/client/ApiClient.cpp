#include "client/ApiClient.h"

#include "entry/CustomUserDefaultChat.h"
#include "entry/UtilsClassChat.h"
#include "host_constants/APIUrl.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/json/Json.h"
#include "platform/json/JsonItemFilter.h"
#include "platform/json/RecordCoder.h"
#include "platform/net/Session.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/MainLoop.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/url/encode.hpp>
#include <boost/url/rfc/pchars.hpp>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

namespace zorvane {

namespace {

constexpr const char* noConnection = "Please check your internet connection";

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ApiClient>& sharedClient() {
    static std::shared_ptr<ApiClient> client;
    return client;
}

// "Optional(401)" when an HTTP reply arrived, "nil" when none did.
std::string statusText(const Response& response) {
    const auto code = response.statusCode();
    return code ? "Optional(" + std::to_string(*code) + ")" : "nil";
}

bool validURL(const std::string& text) { return URL::make(text).has_value(); }

HTTPHeaders bearerHeaders() {
    return HTTPHeaders{{"Authorization", "Bearer " + CustomUserDefaultChat::sheard().getChatToken()},
                       {"Content-Type", "application/json; charset=utf-8"}};
}

HTTPHeaders hostHeaders() {
    return HTTPHeaders{{"Authorization", UserDefaults::standard().string("token").value_or("")},
                       {"Content-Type", "application/json; charset=UTF-8"}};
}

thread_local const ApiError* reportedError = nullptr;

// Calls `onFailure` with the error's text, the error itself reachable through ApiClient::currentError()
// while it runs.
void fail(const ApiClient::Failure& onFailure, const ApiError& error) {
    const ApiError* outer = std::exchange(reportedError, &error);
    struct Restore {
        const ApiError* outer;
        ~Restore() { reportedError = outer; }
    } restore{outer};
    onFailure(error.text);
}

void failNoURL(const ApiClient::Failure& onFailure) {
    fail(onFailure, ApiError{ApiError::Kind::invalidURL, std::nullopt, noConnection});
}

bool isSuccessStatus(const Response& response) {
    const auto code = response.statusCode();
    return code && *code >= 200 && *code <= 299;
}

// What a reply outside 2xx says in words of its own, where its body has some: the "message" of a JSON object
// (the key in any case), or a text/plain body. Fit for a console line (ApiError::consoleMessage).
std::optional<std::string> serverWords(const Response& response) {
    if (response.error || !response.data || response.data->empty()) return std::nullopt;
    if (const auto json = response.responseJSON(); json && json->is_object()) {
        for (const auto& [key, value] : json->as_object())
            if (value.is_string() && boost::algorithm::iequals(std::string_view(key), "message"))
                return ApiError::consoleMessage(std::string(value.as_string()));
        return std::nullopt;
    }
    const auto type = response.http ? response.http->headers.value("Content-Type") : std::nullopt;
    if (!type || !type->starts_with("text/plain")) return std::nullopt;
    const auto text = response.responseString();
    if (!text) return std::nullopt;
    const auto first = text->find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    return ApiError::consoleMessage(text->substr(first, text->find_last_not_of(" \t\r\n") + 1 - first));
}

// A reply that yields no record, with `text` as its failure text: a status outside 2xx says why first (with
// what its body says of it), then a broken transfer; a 2xx reply that arrived whole simply carries no record
// (`problem` says why).
ApiError noRecord(const Response& response, std::string text, const std::optional<Error>& problem = std::nullopt) {
    using Kind = ApiError::Kind;
    const Kind kind = response.statusCode() && !isSuccessStatus(response) ? Kind::status
                      : response.error                                     ? Kind::transport
                                                                           : Kind::decoding;
    std::string reason;
    if (kind == Kind::status) reason = statusText(response);
    else if (kind == Kind::transport) reason = response.error->message;
    else if (problem) reason = "the reply does not decode: " + problem->message; // it names the key
    ApiError error{kind, response.statusCode(), std::move(text), std::move(reason)};
    if (kind == Kind::status) error.serverMessage = serverWords(response);
    return error;
}

// The line printed beside a failure's own text ("Request failed: Optional(200)", "error"), naming what
// failed: the status, the transfer's error (a time-out, a stall, the size limit), the key that did not
// decode. Never the body or the address.
void printCause(const ApiError& error) {
    std::string cause;
    if (error.kind == ApiError::Kind::status && error.statusCode)
        cause = "the server answered with status " + std::to_string(*error.statusCode);
    else if (!error.reason.empty()) cause = error.reason;
    else cause = "the reply has no body";
    Log::print("The request failed because " + cause);
}

ApiError withStatusText(const Response& response, ApiError::Kind kind) {
    return ApiError{kind, response.statusCode(), statusText(response)};
}

// A reply whose status or record refuses the call, with what its envelope says of it.
template <class Reply> ApiError refusal(const Response& response, ApiError::Kind kind, const Reply& decoded) {
    ApiError error = withStatusText(response, kind);
    if constexpr (requires { decoded.message; }) error.serverMessage = ApiError::consoleMessage(decoded.message);
    if (!error.serverMessage && kind == ApiError::Kind::status) error.serverMessage = serverWords(response);
    return error;
}

enum class SuccessTest { isSuccessTrue, isSuccessNotFalse };

// A reply read as text: decoded as the call's envelope, then judged by its status and its success test.
// The body is never printed: the token reply carries the chat token and the others personal data.
template <class Reply>
void handleTextReply(const Response& response, SuccessTest test, const ApiClient::Success<Reply>& onSuccess,
                     const ApiClient::Failure& onFailure) {
    auto text = response.responseString();
    // A reply without body bytes carries no record: like no reply, it fails with its status text (the chat
    // server answers a refused token with a bodiless 401, which the callers must see as "Optional(401)").
    if (response.error || !text || !response.data || response.data->empty()) {
        const auto error = noRecord(response, statusText(response));
        fail(onFailure, error);
        Log::print("Request failed: " + statusText(response));
        printCause(error);
        return;
    }
    auto decoded = json::decode<Reply>(*text);
    if (!decoded) {
        fail(onFailure, noRecord(response, "nil", decoded.error()));
        Log::print(decoded.error().description());
        return;
    }
    // An error status is a failure whatever the body says: a 500 whose envelope claims success is no
    // success, and a 401 with an empty object is a refused token.
    if (!isSuccessStatus(response)) return fail(onFailure, refusal(response, ApiError::Kind::status, *decoded));
    const std::optional<bool>& isSuccess = decoded->isSuccess;
    const bool passes = test == SuccessTest::isSuccessTrue ? isSuccess == true : isSuccess != false;
    if (passes) {
        onSuccess(*decoded);
    } else {
        fail(onFailure, refusal(response, ApiError::Kind::refused, *decoded));
    }
}

enum class JsonReplyRule {
    // A 2xx reply whose body decodes.
    decodes,
    // Only a 2xx reply whose record says it succeeded: a failed upload is never reported as a success.
    uploadSucceeded,
};

// A reply read as JSON: every path ends in exactly one callback, an empty body included.
template <class Reply>
void handleJsonReply(const Response& response, JsonReplyRule rule, const ApiClient::Success<Reply>& onSuccess,
                     const ApiClient::Failure& onFailure) {
    auto parsed = response.responseJSON(true);
    if (response.error || !response.data || response.data->empty() || !parsed) {
        const auto error = noRecord(response, statusText(response),
                                    !response.error && !parsed ? std::optional<Error>(parsed.error()) : std::nullopt);
        fail(onFailure, error);
        Log::print("Request failed: " + statusText(response));
        printCause(error);
        return;
    }
    const std::string_view body(reinterpret_cast<const char*>(response.data->data()), response.data->size());
    auto decoded = json::decode<Reply>(body);
    if (!decoded) {
        const auto error = noRecord(response, "nil", decoded.error());
        fail(onFailure, error);
        Log::print("error");
        printCause(error);
        return;
    }
    if (!isSuccessStatus(response)) return fail(onFailure, refusal(response, ApiError::Kind::status, *decoded));
    bool passes = true;
    if constexpr (requires { decoded->isSuccess; }) {
        if (rule == JsonReplyRule::uploadSucceeded) passes = decoded->isSuccess == true;
    }
    if (passes) {
        onSuccess(*decoded);
    } else {
        fail(onFailure, refusal(response, ApiError::Kind::refused, *decoded));
    }
}

boost::json::value text(const std::string& value) { return boost::json::value(std::string_view(value)); }

boost::json::value number(std::int64_t value) { return boost::json::value(value); }

// One path segment: everything outside the path characters is percent-encoded ("/", "?", "#", "%", blanks),
// and a segment that is only "." or ".." has its dots encoded too, so it is never a dot-segment.
std::string pathSegment(std::string_view text) {
    if (text == "." || text == "..") return text == "." ? "%2E" : "%2E%2E";
    return boost::urls::encode(text, boost::urls::pchars);
}

// A relative path of several segments: each "/"-separated part encoded as one segment, the slashes kept.
std::string pathSegments(std::string_view text) {
    std::string out;
    for (;;) {
        const auto slash = text.find('/');
        out += pathSegment(text.substr(0, slash));
        if (slash == std::string_view::npos) return out;
        out += '/';
        text.remove_prefix(slash + 1);
    }
}

} // namespace

ApiError ApiError::fromText(const std::string& text) {
    if (text == noConnection) return ApiError{Kind::invalidURL, std::nullopt, text};
    int code = 0;
    if (std::sscanf(text.c_str(), "Optional(%d)", &code) == 1 && text == "Optional(" + std::to_string(code) + ")")
        return ApiError{code >= 200 && code <= 299 ? Kind::refused : Kind::status, code, text};
    return ApiError{Kind::transport, std::nullopt, text};
}

// A long message is cut at a character's start.
std::optional<std::string> ApiError::consoleMessage(const std::optional<std::string>& message) {
    static constexpr std::size_t longest = 200;
    if (!message || message->empty()) return std::nullopt;
    std::string line = message->substr(0, longest + 1);
    if (line.size() > longest) {
        line.resize(longest);
        while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80) line.pop_back();
        if (!line.empty() && static_cast<unsigned char>(line.back()) >= 0xC0) line.pop_back();
        line += "...";
    }
    // Each control character (C0, DEL, C1) and each mark that reorders text on screen becomes one blank.
    std::string out;
    out.reserve(line.size());
    for (std::size_t at = 0; at < line.size(); ++at) {
        const auto c = static_cast<unsigned char>(line[at]);
        const auto next = [&](std::size_t n) {
            return at + n < line.size() ? static_cast<unsigned char>(line[at + n]) : 0;
        };
        if (c < 0x20 || c == 0x7f) {
            out += ' ';
        } else if (c == 0xc2 && next(1) >= 0x80 && next(1) <= 0x9f) {
            out += ' ';
            at += 1;
        } else if (c == 0xe2 && ((next(1) == 0x80 && next(2) >= 0xaa && next(2) <= 0xae) ||
                                 (next(1) == 0x81 && next(2) >= 0xa6 && next(2) <= 0xa9))) {
            out += ' '; // U+202A to U+202E, U+2066 to U+2069
            at += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

const ApiError* ApiClient::currentError() { return reportedError; }

namespace {

std::atomic<std::size_t>& replyLimit() {
    static std::atomic<std::size_t> bytes{ApiClient::defaultMaximumReplyBytes};
    return bytes;
}

// A page read as it arrives: messages are left out, largest first, each with a line, until those kept fit
// the reply limit, and the rest of the page is kept; the page fails only when what it keeps outside its
// messages passes the limit. A message without end is bounded by the request's time limit.
class PageBody final : public BodyFilter {
  public:
    explicit PageBody(std::size_t limit) : filter_(limit) {}
    bool write(std::string_view bytes) override {
        if (start_.size() < keptStart) start_.append(bytes.substr(0, keptStart - start_.size()));
        read_ += bytes.size();
        if (!notJson_) {
            if (filter_.write(bytes)) return true;
            if (filter_.passedLimit()) return false;
            notJson_ = true;
        }
        // No JSON: read on up to the limit, as a body held whole would be, for the decoder to refuse it.
        return read_ <= filter_.maximumBytes();
    }
    Result<Bytes> finish() override {
        auto kept = filter_.finish();
        if (filter_.passedLimit() || (notJson_ && read_ > filter_.maximumBytes()))
            return Error{ErrorKind::network,
                         "The reply passes the size limit of " + std::to_string(filter_.maximumBytes()) + " bytes."};
        for (const auto& line : filter_.leftOutLines("a reply")) Log::print(line);
        // A body that is no JSON goes on as its beginning, for the decoder to refuse as it would the whole.
        const std::string& text = kept ? *kept : start_;
        return Bytes(text.begin(), text.end());
    }

  private:
    static constexpr std::size_t keptStart = 4096;
    json::JsonItemFilter filter_;
    std::string start_;
    std::size_t read_ = 0;
    bool notJson_ = false;
};

// The shared session with the reply limit in place of its own, larger one, its pages read item by item.
Session limitedSession() {
    const Session& shared = Session::defaultSession();
    SessionConfiguration configuration = shared.configuration();
    const std::size_t limit = ApiClient::maximumReplyBytes();
    configuration.limits.maximumBodySize = limit;
    configuration.bodyFilter = [limit] { return std::make_unique<PageBody>(limit); };
    return Session(shared.interceptor(), configuration);
}

} // namespace

void ApiClient::setMaximumReplyBytes(std::size_t bytes) { replyLimit() = bytes; }

std::size_t ApiClient::maximumReplyBytes() { return replyLimit(); }

ApiClient::Failure ApiClient::typedFailure(TypedFailure onFailure) {
    return [onFailure = std::move(onFailure)](std::optional<std::string> text) {
        if (const ApiError* error = currentError()) return onFailure(*error);
        onFailure(ApiError::fromText(text.value_or("nil")));
    };
}

ApiClient& ApiClient::sheard() {
    std::lock_guard lock(sharedMutex());
    auto& client = sharedClient();
    if (!client) client = std::make_shared<ApiClient>();
    return *client;
}

std::shared_ptr<ApiClient> ApiClient::install(std::shared_ptr<ApiClient> client) {
    std::lock_guard lock(sharedMutex());
    std::swap(sharedClient(), client);
    return client;
}

ApiClient::ApiClient()
    : baseURL_sttaus_api("https://status.example.invalid/dravell_status/dravell_services"),
      baseURL_sttaus_api_qa("https://status.example.invalid/dravell_services_prod_aws"),
      baseURL(std::string(APIUrl::baseurl)),
      blogUrl("https://blog.example.invalid/"),
      blogBaseUrl("https://blog.example.invalid"),
      blogNewBaseUrl("https://www.example.invalid/wordpress"),
      deviceID(std::nullopt),
      baseURLChat(UtilsClassChat::sheard().chatServerUrl("api")) {}

ApiClient::~ApiClient() = default;

std::string ApiClient::getBaseUrl(const std::string& url) const { return baseURL + pathSegments(url); }

std::string ApiClient::getIndividualSetting(const std::string& taxformId) const {
    return "/tax-form/" + pathSegment(taxformId) + "/setting";
}

std::string ApiClient::deleteNotificationApi(const std::string& notificationId) const {
    return "/notification/" + pathSegment(notificationId) + "/delete";
}

std::string ApiClient::readNotificationApi(const std::string& notificationId) const {
    return "/notification/" + pathSegment(notificationId) + "/read";
}

std::string ApiClient::favouriteUserAccount(const std::string& id) const {
    return "/user/profile/" + pathSegment(id) + "/favourite";
}

std::string ApiClient::switchUserAccount(const std::string& id) const { return "/profile/switch/" + pathSegment(id); }

std::string ApiClient::deatchProfile(std::int64_t id) const { return "/user/profile/" + std::to_string(id) + "/detach"; }

std::string ApiClient::deatchAuthorizer(std::int64_t id) const {
    return "/user/authorizer/" + std::to_string(id) + "/detach";
}

void ApiClient::getAccessTokenByChannelId(const std::string& channelId, Success<WebResponnse> onSuccess,
                                          Failure onFailure) {
    const std::string url = accessTokenUrl();
    if (!validURL(url)) return failNoURL(onFailure);
    Log::print(url);
    Session::defaultSession().get(url, Parameters{{"ChannelId", text(channelId)}}, HTTPHeaders{},
                                  [onSuccess, onFailure](const Response& r) {
                                      handleTextReply(r, SuccessTest::isSuccessTrue, onSuccess, onFailure);
                                  });
}

void ApiClient::getCustomerConversationsByEmail(std::int64_t pageNumber, std::int64_t pageSize,
                                                const std::string& conversationUId, std::int64_t customerId,
                                                const std::string& email,
                                                Success<WebResponseConversationByUUID> onSuccess, Failure onFailure) {
    const std::string url = baseURLChat + customerConversationsByEmail;
    if (!validURL(url)) return failNoURL(onFailure);
    Log::print(url);
    limitedSession().get(url,
                         Parameters{{"pageNumber", number(pageNumber)},
                                    {"pageSize", number(pageSize)},
                                    {"customerId", number(customerId)},
                                    {"conversationUId", text(conversationUId)},
                                    {"Email", text(email)}},
                         bearerHeaders(), [onSuccess, onFailure](const Response& r) {
                             handleTextReply(r, SuccessTest::isSuccessTrue, onSuccess, onFailure);
                         });
}

void ApiClient::getTopicByEmail(const std::string& email, Success<WebResponseForTopics> onSuccess, Failure onFailure) {
    const std::string url = baseURLChat + TopicByEmail;
    if (!validURL(url)) return failNoURL(onFailure);
    Log::print(url);
    Session::defaultSession().get(url, Parameters{{"Email", text(email)}}, bearerHeaders(),
                                  [onSuccess, onFailure](const Response& r) {
                                      handleTextReply(r, SuccessTest::isSuccessTrue, onSuccess, onFailure);
                                  });
}

void ApiClient::getOrganizationApi(Success<WebResponseForOrganization> onSuccess, Failure onFailure) {
    const std::string url = baseURLChat + getOrganizationApiPath;
    if (!validURL(url)) return failNoURL(onFailure);
    Session::defaultSession().get(url, std::nullopt, bearerHeaders(), [onSuccess, onFailure](const Response& r) {
        handleTextReply(r, SuccessTest::isSuccessTrue, onSuccess, onFailure);
    });
}

void ApiClient::getIsValidateBusinessHourApi(const std::string& utcHours, std::int64_t dayIndex,
                                             Success<WebResponseBusinessHours> onSuccess, Failure onFailure) {
    const std::string url = baseURLChat + validateBusinessHours;
    if (!validURL(url)) return failNoURL(onFailure);
    Session::defaultSession().get(url, Parameters{{"utcTimeDate", text(utcHours)}, {"dayIndex", number(dayIndex)}},
                                  bearerHeaders(), [onSuccess, onFailure](const Response& r) {
                                      handleTextReply(r, SuccessTest::isSuccessNotFalse, onSuccess, onFailure);
                                  });
}

void ApiClient::uploadFilesNew(std::vector<UploadFilesDataModel> filesNew, Success<MultiFilesResponseModel> onSuccess,
                               Failure onFailure) {
    const std::string url = baseURLChat + uploadFilesNewPath;
    if (!validURL(url)) return failNoURL(onFailure);
    // Read now: the request carries the token stored at the time of the call.
    HTTPHeaders headers = bearerHeaders();
    // Every file travels as base64 text in this one body, tens of megabytes for large attachments: it is
    // written on a worker, so that the caller (the chat screen, on the main loop) is never held up by it,
    // straight into a buffer of its own size, so that the content is held only once more while it goes.
    DispatchQueue::global(DispatchQueue::Qos::userInitiated)
        .async([files = std::move(filesNew), url, headers = std::move(headers), onSuccess, onFailure]() mutable {
            auto body = json::encodeBytes(files);
            files = {};
            if (!body) {
                MainLoop::shared().post([error = body.error().description(), onFailure] {
                    Log::print("Error encoding JSON: " + error);
                    fail(onFailure, ApiError{ApiError::Kind::encoding, std::nullopt, "nil"});
                });
                return;
            }
            Session::defaultSession().upload(std::move(*body), url, "POST", std::move(headers),
                                             [onSuccess, onFailure](const Response& r) {
                                                 handleJsonReply(r, JsonReplyRule::uploadSucceeded, onSuccess,
                                                                 onFailure);
                                             });
        });
}

void ApiClient::uplaodFiles(const std::string& conversationUdId, const std::vector<UploadFilesDataModel>&,
                            Success<WebResonseUploadFile> onSuccess, Failure onFailure) {
    HTTPHeaders headers{{"Authorization", "Bearer " + CustomUserDefaultChat::sheard().getChatToken()},
                        {"conversationUId", conversationUdId},
                        {"Content-type", "multipart/form-data"}};
    const std::string url = baseURLChat + uploadFilesApi;
    if (!validURL(url)) return failNoURL(onFailure);
    // The form carries no parts: the conversation travels in its header.
    Session::defaultSession().upload([](MultipartFormData&) {}, url, "POST", std::move(headers),
                                     [onSuccess, onFailure](const Response& r) {
                                         handleTextReply(r, SuccessTest::isSuccessTrue, onSuccess, onFailure);
                                     });
}

void ApiClient::sendChatSetting(const UserChatSettingModel& userChatSettingModel, Success<WebResponnse> onSuccess,
                                Failure onFailure) {
    HTTPHeaders headers = hostHeaders();
    const std::string url = baseURL + userChatSetting;
    if (!validURL(url)) return failNoURL(onFailure);
    auto encoded = json::encode(userChatSettingModel);
    if (!encoded) return fail(onFailure, ApiError{ApiError::Kind::encoding, std::nullopt, "nil"});
    Log::print(*encoded);
    std::optional<Parameters> params;
    if (auto object = jsonToDictionary(*encoded)) {
        params.emplace();
        for (const auto& member : *object) params->emplace(std::string(member.key()), member.value());
    }
    Session::defaultSession().postJSON(url, std::move(params), std::move(headers),
                                       [onSuccess, onFailure](const Response& r) {
                                           handleJsonReply(r, JsonReplyRule::decodes, onSuccess, onFailure);
                                       });
}

void ApiClient::getUserChatSetting(Success<UserChatSettingWebresponse> onSuccess, Failure onFailure) {
    HTTPHeaders headers = hostHeaders();
    const std::string url = baseURL + userChatSetting;
    if (!validURL(url)) return failNoURL(onFailure);
    Session::defaultSession().get(url, std::nullopt, std::move(headers), [onSuccess, onFailure](const Response& r) {
        handleJsonReply(r, JsonReplyRule::decodes, onSuccess, onFailure);
    });
}

std::optional<boost::json::object> ApiClient::jsonToDictionary(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed->as_object();
}

std::optional<std::vector<boost::json::object>> ApiClient::jsonToDictionaryArray(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_array()) return std::nullopt;
    std::vector<boost::json::object> list;
    for (const auto& element : parsed->as_array()) {
        if (!element.is_object()) return std::nullopt;
        list.push_back(element.as_object());
    }
    return list;
}

std::optional<std::map<std::string, boost::json::object>> ApiClient::convertToDictionary(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed) return std::nullopt;
    std::map<std::string, boost::json::object> map;
    const auto* array = parsed->if_array();
    if (!array) return map;
    for (const auto& element : *array) {
        if (!element.is_object()) return std::map<std::string, boost::json::object>{};
    }
    for (std::size_t i = 0; i < array->size(); ++i) map.emplace(std::to_string(i), (*array)[i].as_object());
    return map;
}

} // namespace zorvane
