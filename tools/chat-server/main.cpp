// zorvane-chat-server: the local chat server for the demo and the integration tests.
//
//   zorvane-chat-server [--port N] [--host ADDRESS] [--control] [--no-agent]
//
// Listens on 127.0.0.1:5003 by default; --port 0 takes a free port. --control serves the /control/...
// routes; --no-agent keeps the scripted agent quiet. Runs until SIGINT or SIGTERM.

#include "ChatServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <pthread.h>

namespace {

void usage() {
    std::fprintf(stderr, "usage: zorvane-chat-server [--port N] [--host LOOPBACK-ADDRESS] [--control] [--no-agent]\n");
}

bool parsePort(const char* text, std::uint16_t& port) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    zorvane::chatserver::ServerConfig config;
    std::uint16_t port = 5003;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        if ((arg == "--port" || arg == "--host") && i + 1 >= argc) {
            usage();
            return 2;
        }
        if (arg == "--port") {
            if (!parsePort(argv[++i], port)) {
                std::fprintf(stderr, "zorvane-chat-server: bad port %s\n", argv[i]);
                return 2;
            }
        } else if (arg == "--host") {
            config.host = argv[++i];
        } else if (arg == "--control") {
            config.controlEnabled = true;
        } else if (arg == "--no-agent") {
            config.agentEnabled = false;
        } else {
            usage();
            return 2;
        }
    }

    // The signals are blocked before the I/O thread starts, so that it inherits the mask and only the
    // main thread, waiting below, ever receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    zorvane::chatserver::ChatServer server(config);
    const auto bound = server.start(port);
    if (!bound) {
        std::fprintf(stderr, "zorvane-chat-server: %s\n", bound.error().description().c_str());
        return 1;
    }
    std::printf("zorvane-chat-server listening on %s (port %u)\n", server.baseUrl().c_str(), unsigned(*bound));
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    std::printf("zorvane-chat-server stopped\n");
    return 0;
}
