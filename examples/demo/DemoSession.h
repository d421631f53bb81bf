#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace zorvane {
class ChatViewController;
}

namespace zorvane::demo {

class Commands;
class DemoHost;
class LineInput;

// The demo's turns: take a line, run it, let the main loop settle briefly, print the screen. The first screen
// shows at once, while the chat connects (a transcript's first step waits until the chat is online or the demo
// has said why it is not). Live (at a terminal) the screen is printed only when it changed,
// after a step or while the demo waits for a line; otherwise it is printed after each step, each step echoed,
// so the output reads as a transcript, and when it changed while the demo waits for a line from a pipe.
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
    // Until the chat screen on show has come online: says why it is not once the chat knows (or once it has
    // not come online within the start-up time), and again only when the reason changes.
    void sayWhyNotOnline();

    DemoHost& host_;
    Commands& commands_;
    LineInput& input_;
    bool live_;
    std::string shown_;
    std::chrono::steady_clock::time_point printedAt_;
    // The chat screen whose start-up is watched, since when, whether it has come online, and the kind of
    // reason last said of it (-1: none known yet).
    std::weak_ptr<ChatViewController> watched_;
    double watchedSince_ = 0;
    bool cameOnline_ = false;
    std::optional<int> saidReason_;
};

} // namespace zorvane::demo
