// zorvane-chat-server: the local chat server for the demo and the integration tests.
//
//   zorvane-chat-server [--port N] [--host ADDRESS] [--data DIR] [--control] [--no-agent] [--always-open]
//                       [--no-topics] [--LIMIT VALUE ...]
//
// Listens on 127.0.0.1:5003 by default; --port 0 takes a free port. --control serves the /control/...
// routes; --no-agent keeps the scripted agent quiet. --always-open keeps the organisation open around the
// clock and --no-topics offers no topics menu, so that what a client sees does not depend on the hour.
// Every limit of ServerConfig is an option too (--help lists them with their defaults; times are in
// milliseconds). --data DIR keeps the server's state in a file of that folder, so that a restart goes on
// with the same customers, conversations and files; without it everything is in memory. Runs until SIGINT
// or SIGTERM.

#include "ChatServer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <pthread.h>

namespace {

using zorvane::chatserver::ServerConfig;

// The limits a developer may set from the command line, with where each one lives in ServerConfig.
struct LimitOption {
    const char* name;
    std::variant<std::size_t ServerConfig::*, std::chrono::milliseconds ServerConfig::*> field;
    const char* meaning;
};

constexpr LimitOption limitOptions[] = {
    {"--max-http-connections", &ServerConfig::maxHttpConnections, "HTTP connections at once"},
    {"--max-http-connections-per-address", &ServerConfig::maxHttpConnectionsPerAddress,
     "HTTP connections from one client address"},
    {"--request-head-timeout-ms", &ServerConfig::requestHeadTimeout, "time for a whole request head"},
    {"--reclaim-idle-after-ms", &ServerConfig::reclaimIdleAfter,
     "wait for a head after which a full budget reclaims the slot"},
    {"--idle-timeout-ms", &ServerConfig::idleTimeout, "time for a request body or a response"},
    {"--min-body-rate", &ServerConfig::minBodyRate,
     "bytes a second a request body keeps up after its first second (0: no minimum)"},
    {"--max-hub-connections", &ServerConfig::maxHubConnections, "hub connections at once"},
    {"--max-hub-connections-per-address", &ServerConfig::maxHubConnectionsPerAddress,
     "hub connections from one client address"},
    {"--max-hub-connections-per-token", &ServerConfig::maxHubConnectionsPerToken,
     "hub connections with one access token"},
    {"--reclaim-idle-hub-after-ms", &ServerConfig::reclaimIdleHubAfter,
     "time with nothing but pings after which a joined hub connection gives way when full"},
    {"--max-pending-negotiations", &ServerConfig::hubMaxPendingNegotiations, "negotiated, unopened hub connections"},
    {"--max-pending-negotiations-per-token", &ServerConfig::hubMaxPendingPerToken,
     "negotiated, unopened hub connections of one access token"},
    {"--negotiation-grace-ms", &ServerConfig::hubNegotiationGrace,
     "time a negotiated connection is safe from the oldest-first rule of a full table"},
    {"--token-lifetime-ms", &ServerConfig::tokenLifetime, "how long an access token works"},
    {"--max-tokens", &ServerConfig::maxTokens, "access tokens kept"},
    {"--max-customers", &ServerConfig::maxCustomers, "customers kept"},
    {"--max-id-length", &ServerConfig::maxIdLength, "longest address, conversation id or token taken"},
    {"--max-typing-entries", &ServerConfig::maxTypingEntries, "conversations with typing counts kept"},
    {"--max-stored-file-bytes", &ServerConfig::maxStoredFileBytes, "bytes of uploads kept in all"},
    {"--max-stored-files", &ServerConfig::maxStoredFiles, "uploaded files kept in all"},
    {"--max-stored-file-bytes-per-customer", &ServerConfig::maxStoredFileBytesPerCustomer,
     "bytes of uploads kept for one customer"},
    {"--max-stored-files-per-customer", &ServerConfig::maxStoredFilesPerCustomer, "uploaded files kept for one customer"},
    {"--max-stored-file-bytes-unbound", &ServerConfig::maxStoredFileBytesUnbound,
     "bytes of uploads kept for all tokens bound to no customer"},
    {"--max-stored-files-unbound", &ServerConfig::maxStoredFilesUnbound,
     "uploaded files kept for all tokens bound to no customer"},
    {"--body-limit", &ServerConfig::bodyLimit, "largest request body (and so upload batch)"},
};

void usage() {
    std::fprintf(stderr, "usage: zorvane-chat-server [--port N] [--host LOOPBACK-ADDRESS] [--data DIR] [--control]"
                         " [--no-agent] [--always-open] [--no-topics] [LIMIT VALUE ...]\n"
                         "--data DIR keeps the state in DIR across restarts (else in memory)\n"
                         "channel ids: 7b3e9c1a-04d2-4f86-a5e7-c19d3b62f850 (the widget's default) and demo\n"
                         "limits (default in brackets):\n");
    const ServerConfig defaults;
    for (const auto& option : limitOptions) {
        const auto value = std::visit(
            [&](auto field) -> unsigned long long {
                if constexpr (std::is_same_v<decltype(field), std::size_t ServerConfig::*>) return defaults.*field;
                else return static_cast<unsigned long long>((defaults.*field).count());
            },
            option.field);
        std::fprintf(stderr, "  %-38s %s [%llu]\n", option.name, option.meaning, value);
    }
}

bool parseNumber(const char* text, unsigned long long max, unsigned long long& out) {
    char* end = nullptr;
    errno = 0;
    const auto value = std::strtoull(text, &end, 10);
    if (!*text || *text == '-' || *end || errno || value > max) return false;
    out = value;
    return true;
}

bool isLimit(std::string_view arg) {
    return std::any_of(std::begin(limitOptions), std::end(limitOptions),
                       [&](const LimitOption& option) { return arg == option.name; });
}

// Sets the limit named by `arg` (one of limitOptions) from `text`; false for a bad value.
bool setLimit(ServerConfig& config, std::string_view arg, const char* text) {
    unsigned long long value = 0;
    if (!parseNumber(text, 1ull << 40, value)) return false;
    for (const auto& option : limitOptions) {
        if (arg != option.name) continue;
        std::visit(
            [&](auto field) {
                if constexpr (std::is_same_v<decltype(field), std::size_t ServerConfig::*>) config.*field = value;
                else config.*field = std::chrono::milliseconds(value);
            },
            option.field);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    zorvane::chatserver::ServerConfig config;
    auto seed = zorvane::chatserver::ChatSeed::standard();
    std::uint16_t port = 5003;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        const bool takesValue = arg == "--port" || arg == "--host" || arg == "--data" || isLimit(arg);
        if (takesValue && i + 1 >= argc) {
            usage();
            return 2;
        }
        if (arg == "--port") {
            unsigned long long value = 0;
            if (!parseNumber(argv[++i], 65535, value)) {
                std::fprintf(stderr, "zorvane-chat-server: bad port %s\n", argv[i]);
                return 2;
            }
            port = static_cast<std::uint16_t>(value);
        } else if (isLimit(arg)) {
            if (!setLimit(config, arg, argv[++i])) {
                std::fprintf(stderr, "zorvane-chat-server: bad value %s for %s\n", argv[i], argv[i - 1]);
                return 2;
            }
        } else if (arg == "--host") {
            config.host = argv[++i];
        } else if (arg == "--data") {
            config.dataDirectory = argv[++i];
        } else if (arg == "--control") {
            config.controlEnabled = true;
        } else if (arg == "--no-agent") {
            config.agentEnabled = false;
        } else if (arg == "--always-open") {
            seed.openAroundTheClock();
        } else if (arg == "--no-topics") {
            seed.topics.clear();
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

    zorvane::chatserver::ChatServer server(config, seed);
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
