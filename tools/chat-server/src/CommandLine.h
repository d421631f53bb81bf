#pragma once

#include "ChatSeed.h"
#include "ServerConfig.h"

#include "platform/foundation/Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::chatserver {

// What the program's arguments ask for. A library function, so that tests check the options without
// starting the program.
struct CommandLine {
    static constexpr std::uint16_t defaultPort = 5003;

    ServerConfig config;
    ChatSeed seed = ChatSeed::standard();
    std::uint16_t port = defaultPort;
    // --help (or -h): print the usage and start nothing.
    bool help = false;

    // Fails for an unknown option, a missing or bad value, with a line naming the argument.
    static Result<CommandLine> parse(const std::vector<std::string_view>& arguments);
    // Every option with its default.
    static std::string usage();
};

} // namespace zorvane::chatserver
