// zorvane-demo: a host application that embeds the Zorvane chat widget and shows its chat screen as text.
//
//   zorvane-demo [--server URL] [--data DIR] [--script FILE] [--always-open | --always-closed] [--no-topics]
//                [identity options]
//
// Without --server a chat server runs inside the demo on a loopback port, kept for the data folder. Commands
// come from the terminal, from --script FILE, or from standard input when it is not a terminal (see /help).
// Ctrl-C ends it as /quit does. One demo at a time runs on a data folder.

#include "AgentControl.h"
#include "Commands.h"
#include "DemoHost.h"
#include "DemoOptions.h"
#include "DemoSession.h"
#include "Interrupt.h"
#include "LineInput.h"
#include "PictureSize.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv) {
    using namespace zorvane::demo;
    const auto parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.helpAsked) {
        std::cout << usageText();
        return 0;
    }
    if (!parsed.options) {
        std::cerr << "zorvane-demo: " << parsed.problem << "\n" << usageText();
        return 2;
    }
    const auto& options = *parsed.options;

    std::string problem;
    const bool live = !options.script && ::isatty(STDIN_FILENO);
    auto input = options.script ? LineInput::fromFile(*options.script, problem)
                 : live         ? LineInput::fromTerminal("you> ")
                                : LineInput::fromStandardInput();
    if (!problem.empty()) {
        std::cerr << "zorvane-demo: " << problem << '\n';
        return 2;
    }
    catchInterrupt();
    DemoHost host(options);
    if (!host.start(problem)) {
        std::cerr << "zorvane-demo: " << problem << '\n';
        return 1;
    }
    AgentControl agent(host.serverRoot());
    Commands commands(host, agent);
    const int status = DemoSession(host, commands, input, live).run();
    stopAskingPictureSizes();
    host.stop();
    return status;
}
