#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::demo {

// What the demo was started with. Everything has a default, so `zorvane-demo` alone runs a conversation
// against a chat server inside the process.
struct DemoOptions {
    // The chat server's root ("http://127.0.0.1:5003/"); none starts one inside the process.
    std::optional<std::string> server;
    // The embedded server's organisation: open, or closed, around the clock instead of its weekday hours; no
    // topics menu.
    bool alwaysOpen = false;
    bool alwaysClosed = false;
    bool noTopics = false;
    // Its scripted agent reads, types and answers within a fraction of a second instead of seconds.
    bool quickAgent = false;
    // The application's data folder: the widget's documents and the host's settings live under it.
    std::filesystem::path dataDirectory;
    // Commands from this file instead of standard input.
    std::optional<std::filesystem::path> script;
    // The widget's console lines go to standard error instead of a file in the data folder.
    bool verbose = false;

    // The customer, as the host hands it to the widget.
    std::string customerName = "Mina Okafor";
    std::string customerEmail = "mina@example.test";
    std::string customerPhone = "+1 555 0101";
    std::string customerCNIC = "00000-0000000-0";
    std::string deviceToken = "zorvane-demo-device";
    std::string channelId = "7b3e9c1a-04d2-4f86-a5e7-c19d3b62f850";
};

// The options of `arguments` (without the program's name), or the text that explains what is wrong.
struct ParsedOptions {
    std::optional<DemoOptions> options;
    std::string problem;
    bool helpAsked = false;
};
ParsedOptions parseOptions(const std::vector<std::string>& arguments);

// $XDG_DATA_HOME/zorvane-demo, else ~/.local/share/zorvane-demo, else a folder in the temporary directory.
std::filesystem::path defaultDataDirectory();

// The usage text of `--help`.
std::string usageText();

} // namespace zorvane::demo
