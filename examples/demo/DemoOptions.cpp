/*
 * Turns the demo's command-line arguments into DemoOptions, a problem text or a help request, and
 * supplies the default data folder and the usage text. parseOptions starts from the defaults, with
 * the data folder from defaultDataDirectory, then walks the arguments once. A flag sets its bool
 * through a member pointer, and a valued option hands the next argument to a lambda that writes
 * into the options being built. Checks that span several arguments run only after the whole list
 * is read.
 */
#include "DemoOptions.h"

#include <cstdlib>
#include <functional>
#include <map>

namespace zorvane::demo {

std::filesystem::path defaultDataDirectory() {
    // A variable that is set but empty counts as unset, so the next candidate is tried.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::filesystem::path(data) / "zorvane-demo";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "zorvane-demo";
    return std::filesystem::temp_directory_path() / "zorvane-demo";
}

std::string usageText() {
    // The default folder is worked out from the environment each time the text is built.
    return "usage: zorvane-demo [--server URL] [--data DIR] [--script FILE] [--always-open | --always-closed]\n"
           "                    [--no-topics] [--quick-agent] [--name NAME] [--email ADDRESS] [--phone NUMBER]\n"
           "                    [--cnic NUMBER] [--channel ID] [--verbose]\n"
           "\n"
           "Shows the chat screen of the Zorvane widget as text and takes commands from the terminal, a script\n"
           "or standard input. Without --server a local chat server runs inside the demo on a loopback port,\n"
           "the same one on every run with a data folder while it is free; --always-open, --always-closed and\n"
           "--no-topics change its organisation, --quick-agent makes its agent answer at once. Documents and\n"
           "settings are kept in --data DIR (default " +
           defaultDataDirectory().string() + "), used by one demo at a time.\nType /help in the demo for its "
           "commands; Ctrl-C ends the demo as /quit does.\n";
}

ParsedOptions parseOptions(const std::vector<std::string>& arguments) {
    DemoOptions options;
    options.dataDirectory = defaultDataDirectory();
    // Options that take a value, with where the value goes.
    const std::map<std::string, std::function<void(const std::string&)>> valued = {
        {"--server", [&](const std::string& v) { options.server = v.ends_with('/') ? v : v + "/"; }},
        {"--data", [&](const std::string& v) { options.dataDirectory = v; }},
        {"--script", [&](const std::string& v) { options.script = v; }},
        {"--name", [&](const std::string& v) { options.customerName = v; }},
        {"--email", [&](const std::string& v) { options.customerEmail = v; }},
        {"--phone", [&](const std::string& v) { options.customerPhone = v; }},
        {"--cnic", [&](const std::string& v) { options.customerCNIC = v; }},
        {"--channel", [&](const std::string& v) { options.channelId = v; }},
    };
    const std::map<std::string, bool DemoOptions::*> flags = {
        {"--always-open", &DemoOptions::alwaysOpen},
        {"--always-closed", &DemoOptions::alwaysClosed},
        {"--no-topics", &DemoOptions::noTopics},
        {"--quick-agent", &DemoOptions::quickAgent},
        {"--verbose", &DemoOptions::verbose},
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        // This returns at once, but only if no earlier argument already returned a problem:
        // "--bogus --help" reports the unknown option.
        if (argument == "--help" || argument == "-h") return {.helpAsked = true};
        if (auto flag = flags.find(argument); flag != flags.end()) {
            // Repeating a flag, or a valued option, is not an error; the last value given wins.
            options.*(flag->second) = true;
        } else if (auto option = valued.find(argument); option != valued.end()) {
            if (i + 1 >= arguments.size()) return {.problem = argument + " needs a value"};
            // The next argument is taken as the value whatever it looks like: "--name --verbose"
            // names the customer "--verbose".
            option->second(arguments[++i]);
        } else {
            return {.problem = "unknown option " + argument};
        }
    }
    // This is checked after the loop, so the two flags clash in either order.
    if (options.alwaysOpen && options.alwaysClosed)
        return {.problem = "--always-open and --always-closed exclude each other"};
    // The trailing "/" was already added, so only the scheme is left to check.
    if (options.server && !options.server->starts_with("http://") && !options.server->starts_with("https://"))
        return {.problem = "--server takes an http:// or https:// address"};
    return {.options = std::move(options)};
}

} // namespace zorvane::demo
