/*
 * Serves the chat REST API from ChatState. install registers each endpoint with the router, bound
 * to a member that reads the request target, checks the bearer token's right to the named customer
 * through refusal, asks the state and wraps the answer in the JSON envelope. Uploads are recorded,
 * decoded from base64 and stored under a per-owner quota. Stored files are streamed back by exact
 * name, while a mutex-guarded map counts each successful fetch.
 */
#include "RestApi.h"

#include "JsonReply.h"

#include "platform/foundation/Base64.h"
#include "platform/json/RecordCoder.h"
#include "records/UploadFilesDataModel.h"

#include <boost/beast/http/field.hpp>
#include <boost/json/array.hpp>

#include <charconv>
#include <cstdio>
#include <string>

namespace zorvane::chatserver {

namespace http = boost::beast::http;
using Access = Router::Access;

namespace {

// Stored-file URLs begin with this; the rest of the path is the stored name.
constexpr std::string_view filesPrefix = "/files/";

// Whole-text decimal parse: "12" gives 12, while "12x", "+5", an empty or absent value and a
// number beyond int64 all give nothing. A negative number parses and is left to the caller's range
// checks.
std::optional<std::int64_t> integerParam(const RequestTarget& target, std::string_view name) {
    const auto text = target.param(name);
    if (!text || text->empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// The records here encode without failure (no floating-point fields), so the value is taken as is.
template <class T> boost::json::value encoded(const T& record) { return std::move(*json::encodeValue(record)); }

// A content type the server repeats in a header: "type/subtype" of token characters, nothing more.
std::string safeContentType(const std::optional<std::string>& given) {
    static constexpr std::string_view fallback = "application/octet-stream";
    if (!given || given->empty() || given->size() > 100) return std::string(fallback);
    int slashes = 0;
    for (char c : *given) {
        if (c == '/') {
            ++slashes;
            continue;
        }
        const bool token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("!#$&^_.+-").find(c) != std::string_view::npos;
        if (!token) return std::string(fallback);
    }
    // Exactly one slash, at neither end. Example: "image/png" passes; "text/html; charset=utf-8"
    // fails on the space and ';', "a/b/c" on its two slashes and "/png" on its leading slash.
    if (slashes != 1 || given->front() == '/' || given->back() == '/') return std::string(fallback);
    return *given;
}

// The answer to a request for a customer the token may not reach; absent when it may.
std::optional<HttpResponse> refusal(const HttpRequest& request, ChatState::Grant grant) {
    // Only granted passes. An unknown token gets a bare 401, an unbound one or one owned elsewhere
    // gets a 403, and a state that could not store the binding gets a 500. Any other grant falls
    // out of the switch to the same 403 as forbidden.
    switch (grant) {
    case ChatState::Grant::granted:
        return std::nullopt;
    case ChatState::Grant::unknownToken:
        return Router::emptyResponse(request, http::status::unauthorized);
    case ChatState::Grant::unbound:
        return JsonReply::failure(request, http::status::forbidden,
                                  "The access token belongs to no customer yet: name the customer's e-mail address");
    case ChatState::Grant::unsaved:
        return JsonReply::failure(request, http::status::internal_server_error,
                                  "The access token's customer could not be stored");
    case ChatState::Grant::forbidden:
        break;
    }
    return JsonReply::failure(request, http::status::forbidden, "The access token belongs to another customer");
}

} // namespace

void RestApi::install(Router& router) {
    // The router's token check asks the state whether it accepts the token.
    router.setTokenCheck([this](std::string_view token) { return state_.acceptsToken(token); });
    // Wraps a member function into a handler that captures this, so the RestApi must outlive the
    // router's handlers.
    auto bind = [this](auto method) {
        return [this, method](const HttpRequest& request, const RequestTarget& target) {
            return (this->*method)(request, target);
        };
    };
    // Open, since this is where a client gets its first token.
    router.add(http::verb::get, "/api/ChatHub/GetAccessToken", Access::open, bind(&RestApi::accessToken));
    router.add(http::verb::get, "/api/Chat/GetCustomerConversationsByEmail", Access::bearerToken,
               bind(&RestApi::conversations));
    router.add(http::verb::get, "/api/Topic/GetTopicsByEmail", Access::bearerToken, bind(&RestApi::topics));
    router.add(http::verb::get, "/api/Organization/GetOrganization", Access::bearerToken,
               bind(&RestApi::organisation));
    router.add(http::verb::get, "/api/BusinessHours/IsValidBusinessHour", Access::bearerToken,
               bind(&RestApi::businessHours));
    router.add(http::verb::post, "/api/Chat/UploadFilesNew", Access::bearerToken, bind(&RestApi::upload));
    // The widget downloads attachments without headers of its own; the random stored names are the
    // only thing that guards them.
    router.addStreamedPrefix(http::verb::get, std::string(filesPrefix), Access::open, bind(&RestApi::storedFile));
}

HttpResponse RestApi::accessToken(const HttpRequest& request, const RequestTarget& target) {
    const auto channel = target.param("ChannelId").value_or("");
    // The widget names no customer here; a client that does gets a token bound to that customer at once.
    const auto token = state_.issueToken(channel, target.param("Email").value_or(""));
    // A storage failure is a 500; any other failure is answered with status 200 and isSuccess
    // false, as an unknown channel.
    if (!token && token.error().kind == ErrorKind::database) {
        return JsonReply::failure(request, http::status::internal_server_error, "The access token could not be stored");
    }
    if (!token) return JsonReply::make(request, http::status::ok, JsonReply::envelope(false, "Unknown channel"));
    auto body = JsonReply::envelope(true, "Success");
    body["result"] = *token;
    return JsonReply::make(request, http::status::ok, body);
}

HttpResponse RestApi::conversations(const HttpRequest& request, const RequestTarget& target) {
    const auto pageNumber = integerParam(target, "pageNumber");
    const auto pageSize = integerParam(target, "pageSize");
    // Both page values must parse and be at least 1, and pageSize must be at most maxPageSize;
    // pageNumber=0 or pageSize=abc gives a 400.
    if (!pageNumber || *pageNumber < 1 || !pageSize || *pageSize < 1 || *pageSize > maxPageSize) {
        return JsonReply::failure(request, http::status::bad_request, "pageNumber and pageSize must be positive");
    }
    const auto email = target.param("Email").value_or("");
    const auto customerIdText = target.param("customerId").value_or("");
    const auto customerId = integerParam(target, "customerId");
    // integerParam cannot tell absent from malformed, so the raw text is kept: an absent
    // customerId is fine, while customerId=x is a 400.
    if (!customerIdText.empty() && !customerId) {
        return JsonReply::failure(request, http::status::bad_request, "customerId must be a number");
    }
    // Checked before the state sees the address, so an overlong address is refused without binding
    // or creating anything.
    if (email.size() > state_.maxIdLength()) {
        return JsonReply::failure(request, http::status::bad_request, "The e-mail address is too long");
    }
    const auto token = Router::bearerToken(request);
    std::optional<ConversationRef> customer;
    if (!email.empty()) {
        // The token must be granted this address before the customer is looked up or created; any
        // other grant ends the request with its refusal.
        if (auto refused = refusal(request, state_.claim(token, email))) return std::move(*refused);
        // The token is bound to this address, so a new customer is made for it (once per token at most).
        customer = state_.findByEmail(email);
        if (!customer) {
            auto opened = state_.openCustomer(email, target.param("conversationUId").value_or(""));
            // A storage failure is a 500; any other failure to open the customer is a 503.
            if (!opened && opened.error().kind == ErrorKind::database) {
                return JsonReply::failure(request, http::status::internal_server_error, "The customer could not be stored");
            }
            if (!opened) {
                return JsonReply::failure(request, http::status::service_unavailable,
                                          "No customer can be added for this address now");
            }
            customer = std::move(*opened);
        }
    } else if (customerId && *customerId > 0) {
        // An id only reaches the customer the token is already bound to; it never binds the token.
        customer = state_.findByCustomerId(*customerId);
        // An id matching no customer skips the token check and gets the same 400 as naming no
        // customer at all.
        if (customer) {
            if (auto refused = refusal(request, state_.reach(token, customer->email))) return std::move(*refused);
        }
    }
    if (!customer) return JsonReply::failure(request, http::status::bad_request, "Unknown customer");

    const auto page = state_.historyPage(customer->customerId, *pageNumber, *pageSize);
    // The envelope's id carries the customer id, and the paging totals sit beside the result array
    // of encoded rows.
    auto body = JsonReply::envelope(true, "Success", customer->customerId);
    body["pageNumber"] = *pageNumber;
    body["pageSize"] = *pageSize;
    body["totalPages"] = page.totalPages;
    body["totalRecords"] = page.totalRecords;
    boost::json::array rows;
    rows.reserve(page.rows.size());
    for (const auto& row : page.rows) rows.push_back(encoded(row));
    body["result"] = std::move(rows);
    return JsonReply::make(request, http::status::ok, body);
}

HttpResponse RestApi::topics(const HttpRequest& request, const RequestTarget& target) {
    const auto email = target.param("Email").value_or("");
    // The reply tells whether the customer's conversation is resolved: that customer's data.
    if (!email.empty()) {
        if (auto refused = refusal(request, state_.claim(Router::bearerToken(request), email))) {
            return std::move(*refused);
        }
    }
    const auto customer = email.empty() ? std::nullopt : state_.findByEmail(email);
    auto body = JsonReply::envelope(true, "Success");
    // status is true only for a found customer whose conversation is resolved; no e-mail address
    // or an unknown one gives false.
    body["result"] = encoded(TopicDataModel{.status = customer && customer->resolved, .topicList = state_.topics()});
    return JsonReply::make(request, http::status::ok, body);
}

HttpResponse RestApi::organisation(const HttpRequest& request, const RequestTarget&) {
    auto body = JsonReply::envelope(true, "Success");
    body["result"] = encoded(state_.organisation());
    return JsonReply::make(request, http::status::ok, body);
}

HttpResponse RestApi::businessHours(const HttpRequest& request, const RequestTarget& target) {
    const auto minute = BusinessHours::minuteOfDay(target.param("utcTimeDate").value_or(""));
    const auto day = integerParam(target, "dayIndex");
    // minuteOfDay rejects a malformed utcTimeDate. A dayIndex outside 0 to 6, or one that is not a
    // number, is rejected too, both as a 400.
    if (!minute || !day || *day < 0 || *day > 6) {
        return JsonReply::failure(request, http::status::bad_request,
                                  "utcTimeDate must be yyyy-MM-dd HH:mm:ss and dayIndex 0 to 6");
    }
    auto body = JsonReply::envelope(true, "Success");
    body["result"] = encoded(state_.businessHourVerdict(static_cast<int>(*day), *minute));
    return JsonReply::make(request, http::status::ok, body);
}

HttpResponse RestApi::upload(const HttpRequest& request, const RequestTarget&) {
    using Answer = ChatState::UploadAnswer::Kind;
    const auto answer = state_.uploadAnswer();
    auto items = json::decode<std::vector<UploadFilesDataModel>>(request.body());
    // Noted as sent whatever the answer, refusals included.
    if (items)
        for (const auto& item : *items)
            state_.sendsReceived().add({.kind = SendsReceived::Entry::Kind::upload,
                                        .method = "upload",
                                        .tempChatId = SentText(item.tempChatID.value_or("")),
                                        .conversationUid = SentText(item.conversationUId.value_or("")),
                                        .content = SentText(item.fileName.value_or("")),
                                        .caption = SentText(item.caption.value_or(""))});
    // The status comes from the state's answer and is used as the HTTP status as it stands.
    if (answer.kind == Answer::refused) {
        return JsonReply::failure(request, static_cast<http::status>(answer.status), "Uploads are refused for now");
    }
    // Unlike a refusal, an unsuccessful answer is a 200 whose envelope says isSuccess false and
    // carries no result.
    if (answer.kind == Answer::unsuccessful) {
        return JsonReply::make(request, http::status::ok, JsonReply::envelope(false, "The files could not be stored"));
    }
    // A malformed body is reported only when the configured answer would store, so a refused or
    // unsuccessful answer wins even over bad JSON.
    if (!items) {
        return JsonReply::failure(request, http::status::bad_request,
                                  "The body must be a JSON array of files: " + items.error().description());
    }
    std::vector<ChatState::FileToStore> files;
    files.reserve(items->size());
    for (std::size_t i = 0; i < items->size(); ++i) {
        const auto& item = (*items)[i];
        // A missing file field counts as invalid base64; one bad item rejects the whole request
        // before anything is stored.
        auto bytes = item.file ? Base64::decode(*item.file) : std::nullopt;
        if (!bytes) {
            return JsonReply::failure(request, http::status::bad_request,
                                      "File " + std::to_string(i) + " is not valid base64");
        }
        files.push_back(ChatState::FileToStore{.bytes = std::move(*bytes),
                                               .contentType = safeContentType(item.contentType),
                                               .originalName = item.fileName.value_or("")});
    }
    // A bound token's uploads count against its customer's quota; the unbound ones share one quota.
    const auto token = Router::bearerToken(request);
    // A bound token charges its customer; otherwise the owner is derived from the token by
    // unboundOwner.
    auto stored = state_.storeFiles(std::move(files), state_.customerOfToken(token).value_or(ChatState::unboundOwner(token)));
    if (!stored && stored.error().kind == ErrorKind::database) {
        return JsonReply::failure(request, http::status::internal_server_error, "The files could not be stored");
    }
    if (!stored) {
        // Over a quota (named in the message): nothing kept is forgotten to make room.
        const auto status = stored.error().kind == ErrorKind::io ? http::status::insufficient_storage
                                                                 : http::status::payload_too_large;
        return JsonReply::failure(request, status, stored.error().description());
    }

    boost::json::array result;
    // lastLeftOut names every stored file but the last, so 3 stored files give 2 entries. The
    // empty check keeps size() - 1 from wrapping to a huge count.
    const auto named = answer.kind == Answer::lastLeftOut && !stored->empty() ? stored->size() - 1 : stored->size();
    for (std::size_t i = 0; i < named; ++i) {
        const auto& file = (*stored)[i];
        // Pairs stored file i with request item i, taking the temporary chat id and the caption
        // from the request.
        const auto& item = (*items)[i];
        result.push_back(encoded(UploadNewFilesData{.documentName = file.storedName,
                                                    .documentType = file.contentType,
                                                    .tempChatId = item.tempChatID,
                                                    .documentOrignalName = file.originalName,
                                                    .caption = item.caption}));
    }
    auto body = JsonReply::envelope(true, "Success");
    // noVerdict removes isSuccess altogether rather than setting it to false.
    if (answer.kind == Answer::noVerdict) body.erase("isSuccess");
    body["result"] = std::move(result);
    return JsonReply::make(request, http::status::ok, body);
}

HttpReply RestApi::storedFile(const HttpRequest& request, const RequestTarget& target) {
    // Looked up by exact name among the kept files: no path is ever built from the request.
    const auto name = std::string_view(target.path()).substr(filesPrefix.size());
    // The metadata gives the content type; a name that is not kept is a 404 before any file is
    // opened.
    const auto file = state_.file(name);
    if (!file) return Router::emptyResponse(request, http::status::not_found);
    auto source = state_.openFile(name);
    if (!source) {
        // The reason goes to stderr only; the client sees a generic 500.
        std::fprintf(stderr, "zorvane-chat-server: could not serve a stored file: %s\n", source.error().description().c_str());
        return JsonReply::failure(request, http::status::internal_server_error, "The file could not be read");
    }
    {
        // Counted only once the file has opened, so 404s and failed opens never count; the same
        // mutex guards reads in fileFetches.
        std::lock_guard lock(fetchesMutex_);
        ++fileFetches_[std::string(name)];
    }
    StreamedResponse response{http::status::ok, request.version()};
    // The type is sent as kept with the file; nosniff keeps browsers from guessing another.
    response.set(http::field::content_type, file->contentType);
    response.set("X-Content-Type-Options", "nosniff");
    // Never shown in place: whatever a client declared, the browser saves it rather than rendering it here.
    response.set(http::field::content_disposition, "attachment");
    // Read from where it is kept as it is sent, so that no file is held whole while it goes out.
    response.body() = std::move(*source);
    return response;
}

std::size_t RestApi::fileFetches(std::string_view storedName) const {
    std::lock_guard lock(fetchesMutex_);
    const auto found = fileFetches_.find(storedName);
    // A name never fetched counts 0.
    return found == fileFetches_.end() ? 0 : found->second;
}

} // namespace zorvane::chatserver
