#pragma once

#include "TestHttpClient.h"

#include "ChatServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace zorvane::chatserver::test {

inline constexpr const char* defaultChannel = "7b3e9c1a-04d2-4f86-a5e7-c19d3b62f850";

// A server on a free loopback port for each test, stopped when the test ends.
class ServerFixture : public ::testing::Test {
  protected:
    void SetUp() override { startServer(ServerConfig{}); }
    void TearDown() override {
        if (server) server->stop();
    }

    void startServer(ServerConfig config) {
        if (server) server->stop();
        server = std::make_unique<ChatServer>(std::move(config));
        const auto bound = server->start(0);
        ASSERT_TRUE(bound.ok()) << bound.error().description();
        port = *bound;
    }

    // Stops the server, failing the test when the stop has not ended within `bound`. A stop that never ends
    // leaves an I/O thread that can be neither joined nor left behind, so the program then ends at once.
    void stopWithin(std::chrono::milliseconds bound) {
        std::promise<void> stopped;
        auto ended = stopped.get_future();
        std::thread stopper([this, &stopped] {
            server->stop();
            stopped.set_value();
        });
        if (ended.wait_for(bound) != std::future_status::ready) {
            ADD_FAILURE() << "the server's stop did not end within " << bound.count() << " ms";
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        }
        stopper.join();
    }

    // A fresh token for the default channel.
    std::string token() {
        TestHttpClient client(port);
        const auto reply = client.get("/api/ChatHub/GetAccessToken?ChannelId=" + queryValue(defaultChannel));
        if (!reply || reply->status != 200) return {};
        const auto decoded = json::decode<WebResponnse>(reply->body);
        return decoded && decoded->result ? *decoded->result : std::string();
    }

    std::unique_ptr<ChatServer> server;
    std::uint16_t port = 0;
};

} // namespace zorvane::chatserver::test
