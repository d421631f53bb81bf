#pragma once

#include "host_constants/NamedText.h"

#include <array>
#include <string_view>

// The fields of Keys, in declaration order.
#define ZORVANE_KEYS_FIELDS(text) \
    text(userData, "userData") \
    text(id, "id") \
    text(name, "name") \
    text(accessToken, "access_token") \
    text(latitude, "latitude") \
    text(lontitude, "lontitude") \
    text(coOrdinates, "coOrdinates") \
    text(firstName, "firstName") \
    text(lastName, "lastName") \
    text(picture, "picture") \
    text(email, "email") \
    text(mobile, "mobile") \
    text(socialLoginAccessToken, "socialLoginAccessToken") \
    text(continueText, "Continue") \
    text(enterMobileNumber, "Enter Mobile Number") \
    text(verficationCode, "Verification Code") \
    text(verficationSentText, "Please enter the verification code sent to your") \
    text(refreshToken, "refresh_token") \
    text(cart, "cart") \
    text(cartCount, "cartCount") \
    text(filterDetails, "filter") \
    text(login_by, "login_by") \
    text(payment_mode, "payment_mode") \
    text(wallet_balance, "wallet_balance") \
    text(language, "Language")

namespace zorvane {

// Key names and short interface texts of the host application (sign-in, cart, filter, payment, wallet). Every
// field is read-only, so every Keys record equals every other.
struct Keys {
    ZORVANE_KEYS_FIELDS(ZORVANE_TEXT_CONSTANT)

    static constexpr auto fields = std::to_array<NamedText>({ZORVANE_KEYS_FIELDS(ZORVANE_TEXT_ROW)});

    // The one shared record, made on first read.
    static const Keys& list();

    friend bool operator==(const Keys&, const Keys&) = default;
};

} // namespace zorvane
