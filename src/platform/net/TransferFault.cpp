/*
 * Classifies a transport's error text by its prefix, matching against the two fault phrases and
 * checking notHttp first.
 */
#include "platform/net/TransferFault.h"

namespace zorvane {

std::optional<TransferFault::Kind> TransferFault::of(std::string_view errorText) {
    if (errorText.starts_with(notHttpWords)) return Kind::notHttp;
    if (errorText.starts_with(notTlsWords)) return Kind::notTls;
    return std::nullopt;
}

} // namespace zorvane
