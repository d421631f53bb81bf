#pragma once

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zorvane {

// The token block of the host service's token-refresh reply. The tokens are opaque texts.
struct RefreshTokenResponseData {
    std::optional<std::string> token;
    std::optional<std::string> tokenExpireDate;
    std::optional<std::string> refreshToken;
    std::optional<std::string> refreshTokenExpireDate;
};

BOOST_DESCRIBE_STRUCT(RefreshTokenResponseData, (), (token, tokenExpireDate, refreshToken, refreshTokenExpireDate))

// The reply of the host service's POST "/refresh"; a code of 1 means success. Its reader decodes it
// with snake-case key conversion (json::KeyDecoding::convertFromSnakeCase).
struct RefreshTokenResponse {
    std::optional<std::int64_t> code;
    std::optional<std::string> message = std::string();
    RefreshTokenResponseData response;
};

BOOST_DESCRIBE_STRUCT(RefreshTokenResponse, (), (code, message, response))

} // namespace zorvane
