#pragma once

#include "platform/json/RecordCoder.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace zorvane {

// The body of the host service's POST "/user/chat/setting". Its fields are fixed when it is made.
struct UserChatSettingModel {
    UserChatSettingModel(std::optional<std::string> customerId, std::optional<std::string> conversionUUID)
        : customerId(std::move(customerId)), conversionUUID(std::move(conversionUUID)) {}

    // Text here, unlike the numeric customer ids of the message records.
    const std::optional<std::string> customerId;
    const std::optional<std::string> conversionUUID;
};

BOOST_DESCRIBE_STRUCT(UserChatSettingModel, (), (customerId, conversionUUID))

// The reply of the host service's GET "/user/chat/setting". Its fields are fixed when it is made.
struct UserChatSettingWebresponse {
    UserChatSettingWebresponse(std::optional<std::int64_t> code, std::optional<UserChatSettingModel> response,
                               std::optional<std::string> message)
        : code(std::move(code)), response(std::move(response)), message(std::move(message)) {}

    const std::optional<std::int64_t> code;
    const std::optional<UserChatSettingModel> response;
    const std::optional<std::string> message;
};

BOOST_DESCRIBE_STRUCT(UserChatSettingWebresponse, (), (code, response, message))

} // namespace zorvane

template <>
struct zorvane::json::CodingTraits<zorvane::UserChatSettingModel> : zorvane::json::DefaultCodingTraits {
    static constexpr bool constructedWhole = true;
};

template <>
struct zorvane::json::CodingTraits<zorvane::UserChatSettingWebresponse> : zorvane::json::DefaultCodingTraits {
    static constexpr bool constructedWhole = true;
};
