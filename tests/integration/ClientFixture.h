#pragma once

#include "client/ApiClient.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MemoryDefaultsBackend.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/CurlTransport.h"
#include "support/RoutedTransport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zorvane::testing {

// What one client call ended with: how often each callback ran, whether always on the main loop, and
// the last reply or failure text.
template <class Reply> struct Calls {
    int successes = 0;
    int failures = 0;
    bool offMain = false;
    std::optional<Reply> reply;
    std::optional<std::string> failure;
    // The typed failure that came with the text.
    std::optional<ApiError> error;

    int total() const { return successes + failures; }
    // "success", or the failure text (with "<absent>" for a failure without one).
    std::string outcome() const {
        if (successes) return "success";
        if (failures) return failure.value_or("<absent>");
        return "<none>";
    }
};

// The host service's fixed root, which tests answer from a loopback server.
inline const std::string hostRoot = "https://host.example.invalid:8443";

// The test environment (a manual main loop: delays move only when the test says so, sockets are waited for
// in bounded real time) with a libcurl transport of the test's own installed as the shared one.
class ClientTest : public ::testing::Test {
  protected:
    static constexpr double wait = 10.0; // real seconds; generous for sanitizer builds

    ClientTest() { env.useTransport(transport); }

    // The settings' chat root, then a client made from it (the client fixes its REST root when made).
    void pointClientAt(const std::string& chatRoot) { env.pointClientAt(chatRoot); }

    template <class Reply> ApiClient::Success<Reply> onSuccess(Calls<Reply>& calls) {
        return [this, &calls](const Reply& reply) {
            ++calls.successes;
            if (!env.loop().isMainThread()) calls.offMain = true;
            calls.reply.emplace(reply);
        };
    }
    template <class Reply> ApiClient::Failure onFailure(Calls<Reply>& calls) {
        return [this, &calls](std::optional<std::string> text) {
            ++calls.failures;
            if (!env.loop().isMainThread()) calls.offMain = true;
            calls.failure = std::move(text);
            if (const ApiError* error = ApiClient::currentError()) calls.error = *error;
        };
    }

    // Waits for the call's first callback, then runs whatever is still ready, so a second callback of the
    // same reply would be counted too.
    template <class Reply> bool waitFor(const Calls<Reply>& calls) {
        const bool done = env.loop().runUntil([&] { return calls.total() > 0; }, wait);
        env.runUntilIdle();
        return done;
    }
    bool waitUntil(const std::function<bool()>& done) { return env.loop().runUntil(done, wait); }

    bool logContains(std::string_view text) const { return env.logContains(text); }

    TestEnvironment env;
    // The console the environment captures.
    CapturingSink& log = env.log();
    std::shared_ptr<CurlTransport> curl = std::make_shared<CurlTransport>();
    std::shared_ptr<RoutedTransport> transport = std::make_shared<RoutedTransport>(curl);
};

} // namespace zorvane::testing
