#pragma once

#include "platform/json/RecordCoder.h"
#include "records/ConversationsByUUID.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvane {

// The envelope every chat REST reply comes in. Only ever decoded; every key may be missing, and the
// keys are read in the order "isSuccess", "message", "result", "id".
template <class ResultType> struct WebResponseEnvelope {
    std::optional<bool> isSuccess;
    std::optional<std::string> message;
    std::optional<std::int64_t> id;
    std::optional<ResultType> result;

    BOOST_DESCRIBE_CLASS(WebResponseEnvelope, (), (isSuccess, message, result, id), (), ())
};

// The reply of GET "/ChatHub/GetAccessToken" (and of the chat-setting request): result is the chat
// access token for the channel.
using WebResponnse = WebResponseEnvelope<std::string>;

// One page of the customer's conversation history.
struct WebResponseConversationByUUID {
    std::optional<bool> isSuccess;
    std::optional<std::string> message;
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> pageSize;
    std::optional<std::int64_t> pageNumber;
    std::optional<std::int64_t> totalPages;
    std::optional<std::int64_t> totalRecords;
    std::optional<std::vector<ConversationsByUUID>> result;
};

// Listed in reading order: the page number is read before the page size.
BOOST_DESCRIBE_STRUCT(WebResponseConversationByUUID, (),
                      (isSuccess, message, result, id, pageNumber, pageSize, totalPages, totalRecords))

} // namespace zorvane

template <class R>
struct zorvane::json::CodingTraits<zorvane::WebResponseEnvelope<R>> : zorvane::json::DefaultCodingTraits {
    static constexpr bool encodable = false;
};

template <>
struct zorvane::json::CodingTraits<zorvane::WebResponseConversationByUUID> : zorvane::json::DefaultCodingTraits {
    static constexpr bool encodable = false;
};
