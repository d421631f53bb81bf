#pragma once

#include "platform/foundation/Result.h"

#include <optional>

namespace zorvane {

// A retrier's answer after a failed request.
struct RetryResult {
    enum class Kind { retry, retryWithDelay, doNotRetry, doNotRetryWithError };

    Kind kind = Kind::doNotRetry;
    // Seconds on the main loop's clock, for `retryWithDelay`.
    double delay = 0;
    // Replaces the request's error, for `doNotRetryWithError`.
    std::optional<Error> error;

    static RetryResult retry() { return {Kind::retry}; }
    static RetryResult retryWithDelay(double seconds) { return {Kind::retryWithDelay, seconds}; }
    static RetryResult doNotRetry() { return {Kind::doNotRetry}; }
    static RetryResult doNotRetryWithError(Error error) { return {Kind::doNotRetryWithError, 0, std::move(error)}; }
};

} // namespace zorvane
