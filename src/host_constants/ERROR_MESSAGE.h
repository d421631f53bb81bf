/*
 * Declares ERROR_MESSAGE, the host's input-validation and Facebook sign-in messages, from one
 * X-macro list that is expanded into named text constants and into the `members` table, both in
 * list order.
 */
#pragma once

#include "host_constants/NamedText.h"

#include <array>
#include <string_view>

// The members of ERROR_MESSAGE, in declaration order.
#define ZORVANE_ERROR_MESSAGE_TEXTS(text) \
    text(noInternet, "No internet connection available, please check your internet connection.") \
    text(enterEmailId, "Please enter your email id.") \
    text(enterValidEmailId, "Please enter valid email id.") \
    text(enterValidPhone, "Please enter valid phone number.") \
    text(enterPassword, "Please enter your password.") \
    text(removeSpaceInPassword, "Please enter password without spaces.") \
    text(fbDeniedEmailAccess, "Sorry, you do not have email id in your facebook account. Please try with different account, that has email id.") \
    text(fbGeneralError, "Sorry, Couldn't able to fetch details from your facebook account. Please try again.") \
    text(fbNoToken, "Sorry, couldn't able to get access token from facebook. please try again.") \
    text(fbPermissionDenied, "Permission denied for facebook access") \
    text(fbNoEmail, "Sorry, you do not have email id in your facebook account. Please try with different account, that has email id.")

namespace zorvane {

// The host application's input-validation and social sign-in error messages.
struct ERROR_MESSAGE {
    // fbDeniedEmailAccess and fbNoEmail hold the identical sentence, so their two rows in
    // `members` differ only by name, and a search of `members` by text matches both.
    ZORVANE_ERROR_MESSAGE_TEXTS(ZORVANE_TEXT_CONSTANT)

    static constexpr auto members = std::to_array<NamedText>({ZORVANE_ERROR_MESSAGE_TEXTS(ZORVANE_TEXT_ROW)});
};

} // namespace zorvane
