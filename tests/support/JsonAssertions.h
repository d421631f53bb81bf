#pragma once

#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zorvane::testing {

// Compares two JSON texts as parsed values, since member order carries no meaning.
inline ::testing::AssertionResult jsonEquals(std::string_view actual, std::string_view expected) {
    auto a = json::parse(actual, true);
    auto e = json::parse(expected, true);
    if (!a) return ::testing::AssertionFailure() << "actual is not JSON: " << actual;
    if (!e) return ::testing::AssertionFailure() << "expected is not JSON: " << expected;
    if (*a == *e) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "actual " << json::serialize(*a) << "\nexpected " << json::serialize(*e);
}

} // namespace zorvane::testing
