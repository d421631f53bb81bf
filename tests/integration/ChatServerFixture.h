#pragma once

#include "integration/ClientFixture.h"

#include "ChatServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace zorvane::testing {

// A client test with the local chat server in this process on a free loopback port, the shared REST
// client pointed at it. The server can be stopped while the client's loop runs and started again on the
// same port; the test stops it at its end.
class ChatServerTest : public ClientTest {
  protected:
    // The scripted agent answers after a few milliseconds of real time.
    static chatserver::ServerConfig quietConfig(bool agent = false) {
        using namespace std::chrono_literals;
        chatserver::ServerConfig config;
        config.agentEnabled = agent;
        config.agentReadDelay = 20ms;
        config.agentTypingDelay = 40ms;
        config.agentReplyDelay = 60ms;
        return config;
    }

    void startServer(chatserver::ServerConfig config, std::uint16_t onPort = 0,
                     chatserver::ChatSeed seed = chatserver::ChatSeed::standard()) {
        if (server) server->stop();
        server = std::make_unique<chatserver::ChatServer>(std::move(config), std::move(seed));
        const auto bound = server->start(onPort);
        ASSERT_TRUE(bound.ok()) << bound.error().description();
        port = *bound;
        pointClientAt(server->baseUrl());
    }

    // Stops the server on another thread while the client's loop runs, so that the client answers the
    // closing handshake as it would in its own process.
    void stopServer() {
        std::atomic<bool> stopped{false};
        std::thread stopper([&] {
            server->stop();
            stopped = true;
        });
        EXPECT_TRUE(waitUntil([&] { return stopped.load(); }));
        stopper.join(); // the server's stop is bounded by its close grace
    }

    const std::string channel = chatserver::ChatSeed::standard().channels.front();
    std::unique_ptr<chatserver::ChatServer> server;
    std::uint16_t port = 0;
};

} // namespace zorvane::testing
