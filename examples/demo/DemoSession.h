#pragma once

#include <chrono>
#include <string>

namespace zorvane {
class ChatViewController;
}

namespace zorvane::demo {

class Commands;
class DemoHost;
class LineInput;

// The demo's turns: take a line, run it, let the main loop settle briefly, print the screen. Live (at a
// terminal) the screen is printed only when it changed, after a step or while the demo waits for a line;
// from a script it is printed after each step, each step echoed, so the output reads as a transcript.
class DemoSession {
  public:
    DemoSession(DemoHost& host, Commands& commands, LineInput& input, bool live)
        : host_(host), commands_(commands), input_(input), live_(live) {}

    // Runs until /quit or the end of the input; the exit status (1 when a bounded wait of a script failed).
    int run();

  private:
    void printScreen();
    void printScreenIfChanged();
    // Says of each rating the chat dropped unsent since the last step when it was given and why.
    void printRatingsNotSent();
    void printIntroduction();
    // Why the chat is not online, as the chat screen says, with what a person can do about it.
    std::string notOnlineText(const ChatViewController& chat) const;

    DemoHost& host_;
    Commands& commands_;
    LineInput& input_;
    bool live_;
    std::string shown_;
    std::chrono::steady_clock::time_point printedAt_;
};

} // namespace zorvane::demo
