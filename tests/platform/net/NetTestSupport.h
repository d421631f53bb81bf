#pragma once

#include "platform/net/CurlTransport.h"
#include "support/LoopbackServer.h"
#include "platform/net/Response.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace zorvane::testing {

// How a request ended: how often its completion ran, whether always on the main loop, and the last answer.
struct Outcome {
    int calls = 0;
    bool offMain = false;
    std::optional<Response> response;
};

// The test environment (a manual main loop), a loopback server and a libcurl transport of the test's own.
// Waits are bounded in real time; delays move on the manual clock only.
class NetTest : public ::testing::Test {
  protected:
    static constexpr double wait = 10.0; // real seconds; generous for sanitizer builds

    // Cancels what is left while the loop still exists.
    ~NetTest() override {
        if (transport) transport->shutdown();
    }

    std::function<void(const Response&)> record(Outcome& outcome) {
        return [this, &outcome](const Response& response) {
            ++outcome.calls;
            if (!env.loop().isMainThread()) outcome.offMain = true;
            outcome.response = response;
        };
    }

    bool waitFor(const Outcome& outcome) {
        return env.loop().runUntil([&] { return outcome.calls > 0; }, wait);
    }

    bool waitUntil(const std::function<bool()>& done) { return env.loop().runUntil(done, wait); }

    // Shuts the transport down (every transfer reports back) and runs what that posted, so a second
    // completion would show up now.
    void drainTransport() {
        if (transport) transport->shutdown();
        transport.reset();
        env.runUntilIdle();
    }

    TestEnvironment env;
    LoopbackServer server;
    std::shared_ptr<CurlTransport> transport = std::make_shared<CurlTransport>();
};

} // namespace zorvane::testing
