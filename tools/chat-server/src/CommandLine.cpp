/*
 * Turns the server's argument list into a CommandLine (a help flag, a port, a ServerConfig and a
 * seed) and builds the matching usage text. One table of limit options drives both. parse() finds
 * an argument's entry in that table and writes the number through the entry's member pointer.
 * usage() reads each default back through the same pointer from a default-built ServerConfig, so a
 * limit added to the table is both accepted and listed with its default. Parsing stops at the
 * first bad argument and returns a failure that names it.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <variant>

namespace zorvane::chatserver {

namespace {

// The limits a developer may set from the command line, with where each one lives in ServerConfig.
struct LimitOption {
    const char* name;
    // The member pointer's type picks how the number is stored: a plain count for a std::size_t
    // field, or a count of milliseconds for a duration field.
    std::variant<std::size_t ServerConfig::*, std::chrono::milliseconds ServerConfig::*> field;
    const char* meaning;
};

// Each name must match the argument exactly, and limitNamed() takes the first entry that does.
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
    {"--max-hub-message-bytes", &ServerConfig::hubMaxMessageBytes,
     "largest hub message (one record) a client may send; a larger one closes its connection"},
    {"--refused-hub-message-grace-ms", &ServerConfig::hubRefusedMessageGrace,
     "time from the close at a hub message past the limit in which the rest of it is still read"},
    {"--max-hub-queued-bytes", &ServerConfig::hubMaxQueuedBytes,
     "bytes queued for one hub connection; a client that stops reading is dropped past it"},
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

const LimitOption* limitNamed(std::string_view name) {
    const auto it = std::find_if(std::begin(limitOptions), std::end(limitOptions),
                                 [&](const LimitOption& option) { return name == option.name; });
    // Returns null for any argument that is not a limit, which parse() then tries against the
    // other options.
    return it == std::end(limitOptions) ? nullptr : it;
}

std::optional<unsigned long long> number(std::string_view text, unsigned long long max) {
    // The copy gives strtoull a terminated string, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const auto value = std::strtoull(copy.c_str(), &end, 10);
    // Each check rejects one case: an empty text, a leading minus that strtoull would otherwise
    // wrap to a huge value, trailing characters such as "80x", an out-of-range result, and a value
    // above max. So "65536" fails as a port while "65535" passes.
    if (copy.empty() || copy.front() == '-' || *end || errno || value > max) return std::nullopt;
    return value;
}

Result<CommandLine> refused(std::string why) { return Result<CommandLine>::failure(ErrorKind::other, std::move(why)); }

} // namespace

Result<CommandLine> CommandLine::parse(const std::vector<std::string_view>& arguments) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto arg = arguments[i];
        // Help only sets the flag and the loop goes on, so a bad option after it still fails the
        // parse.
        if (arg == "--help" || arg == "-h") {
            line.help = true;
            continue;
        }
        const auto* limit = limitNamed(arg);
        // A non-null limit entry counts as true, so every table option takes a value, like --port,
        // --host and --data.
        const bool takesValue = arg == "--port" || arg == "--host" || arg == "--data" || limit;
        if (takesValue && i + 1 >= arguments.size()) return refused(std::string(arg) + " needs a value");
        // The following argument is consumed whatever it looks like, so "--host --control" sets
        // the host to the text "--control" rather than turning control on.
        const auto value = takesValue ? arguments[++i] : std::string_view();
        if (arg == "--port") {
            const auto port = number(value, 65535);
            if (!port) return refused("bad port " + std::string(value));
            line.port = static_cast<std::uint16_t>(*port);
        } else if (limit) {
            // Every limit is capped at 2^40, whatever its unit.
            const auto amount = number(value, 1ull << 40);
            if (!amount) return refused("bad value " + std::string(value) + " for " + std::string(arg));
            std::visit(
                [&](auto field) {
                    // For "--idle-timeout-ms 1500" the field is a duration, so the else branch
                    // stores 1500 milliseconds; for "--max-tokens 50" the count is stored as it
                    // is. An option given twice keeps the later value.
                    if constexpr (std::is_same_v<decltype(field), std::size_t ServerConfig::*>) line.config.*field = *amount;
                    else line.config.*field = std::chrono::milliseconds(*amount);
                },
                limit->field);
        } else if (arg == "--host") {
            line.config.host = value;
        } else if (arg == "--data") {
            line.config.dataDirectory = value;
        } else if (arg == "--control") {
            line.config.controlEnabled = true;
        } else if (arg == "--hub-too-big-close") {
            line.config.hubRefusesWithTooBigClose = true;
        } else if (arg == "--no-agent") {
            line.config.agentEnabled = false;
        } else if (arg == "--always-open") {
            // These flags only set a field or change the seed, and nothing sets them back, so
            // giving one twice has the same effect as giving it once.
            line.seed.openAroundTheClock();
        } else if (arg == "--no-topics") {
            line.seed.topics.clear();
        } else {
            // The first unknown argument ends the parse, so nothing after it is checked.
            return refused("unknown option " + std::string(arg));
        }
    }
    return line;
}

std::string CommandLine::usage() {
    // A default-built ServerConfig supplies the bracketed defaults, so the text shows what each
    // limit is when no option sets it.
    const ServerConfig defaults;
    std::string text =
        "usage: zorvane-chat-server [--port N] [--host ADDRESS] [--data DIR] [--control] [--no-agent] [--always-open]\n"
        "                           [--no-topics] [--hub-too-big-close] [--LIMIT VALUE ...]\n"
        "  --port N             the port [" + std::to_string(defaultPort) + "]; --port 0 takes a free one, printed at start\n"
        "  --host ADDRESS       a loopback address to listen on [" + defaults.host + "], or ::1\n"
        "  --data DIR           keep the state in DIR across restarts, one server per folder [in memory]\n"
        "  --control            also serve the token-free /control/... routes for tests and the demo [off]\n"
        "  --no-agent           keep the scripted agent quiet [it answers every customer message]\n"
        "  --always-open        the organisation is open around the clock [Monday to Saturday hours]\n"
        "  --no-topics          offer no topics menu [three topics]\n"
        "  --hub-too-big-close  a hub message past the limit closes the WebSocket with 1009, naming no size\n"
        "                       [a close message naming the limit]\n"
        "  --help, -h           this text\n"
        "channel ids: 7b3e9c1a-04d2-4f86-a5e7-c19d3b62f850 (the widget's default) and demo\n"
        "limits (default in brackets; times in milliseconds):\n";
    for (const auto& option : limitOptions) {
        const auto value = std::visit(
            [&](auto field) -> unsigned long long {
                // Durations are printed as their millisecond count, the unit that the -ms options
                // take.
                if constexpr (std::is_same_v<decltype(field), std::size_t ServerConfig::*>) return defaults.*field;
                else return static_cast<unsigned long long>((defaults.*field).count());
            },
            option.field);
        char line[160];
        // %-38s pads each name to 38 columns, so the meanings line up in one column.
        std::snprintf(line, sizeof line, "  %-38s %s [%llu]\n", option.name, option.meaning, value);
        text += line;
    }
    return text;
}

} // namespace zorvane::chatserver
