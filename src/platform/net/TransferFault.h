#pragma once

#include <optional>
#include <string_view>

namespace zorvane {

// What a failed transfer met at the address, where its error can tell: something took the connection and
// answered, but not as an HTTP server does, or not in TLS where https asked for it. A transport starts its
// error's text with the fault's words; the rest of the text names details. Any other failure has no fault.
struct TransferFault {
    enum class Kind {
        // The bytes that came back are no HTTP reply.
        notHttp,
        // An https request was answered in plain text: the server speaks no TLS (http may be meant).
        notTls,
    };
    static constexpr std::string_view notHttpWords = "The reply is not HTTP";
    static constexpr std::string_view notTlsWords = "The server does not speak TLS";

    // The fault a transfer's error text tells, if any.
    static std::optional<Kind> of(std::string_view errorText);
};

} // namespace zorvane
