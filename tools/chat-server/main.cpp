// zorvane-chat-server: the local chat server for the demo and the integration tests.
//
// Listens on 127.0.0.1:5003 by default; --help lists every option with its default (CommandLine). --data
// DIR keeps the server's state in a file of that folder, so that a restart goes on with the same customers,
// conversations and files; without it everything is in memory. Runs until SIGINT or SIGTERM.

#include "ChatServer.h"
#include "CommandLine.h"

#include <csignal>
#include <cstdio>
#include <string_view>
#include <vector>

#include <pthread.h>

int main(int argc, char** argv) {
    using zorvane::chatserver::CommandLine;
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const auto line = CommandLine::parse(arguments);
    if (!line) {
        std::fprintf(stderr, "zorvane-chat-server: %s\n%s", line.error().message.c_str(), CommandLine::usage().c_str());
        return 2;
    }
    if (line->help) {
        std::fputs(CommandLine::usage().c_str(), stdout);
        return 0;
    }

    // The signals are blocked before the I/O thread starts, so that it inherits the mask and only the
    // main thread, waiting below, ever receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    zorvane::chatserver::ChatServer server(line->config, line->seed);
    const auto bound = server.start(line->port);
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
