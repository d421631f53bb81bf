#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorvane {
class ChatViewController;
class ViewController;
} // namespace zorvane

namespace zorvane::demo {

class AgentControl;
class DemoHost;

// What a line typed in the demo does: a plain line is a message typed into the composer and sent with its
// Send button; a line starting with "/" is a command (the table in Commands.cpp, listed by /help).
class Commands {
  public:
    Commands(DemoHost& host, AgentControl& agent);

    // Runs `line`; what the demo answers before it shows the screen again (often nothing).
    std::string run(const std::string& line);

    bool quitRequested() const { return quit_; }
    // Waits for a bounded condition that did not come true (a script's failure).
    int failedWaits() const { return failedWaits_; }

    // A line for each row sent again with /resend whose upload has failed again since, with why; each once.
    std::string resendOutcomes();

    // One line per command, for /help and the first screen.
    std::string helpText() const;
    // Called while a command runs for a while (a recording), so that the screen can be shown meanwhile.
    void setProgress(std::function<void()> progress) { progress_ = std::move(progress); }

    // A command: its name, what follows it, what it does, and the handler given the rest of the line.
    struct Command {
        std::string name;
        std::string arguments;
        std::string meaning;
        std::function<std::string(const std::string& rest)> run;
    };

  private:
    std::string typeAndSend(const std::string& text);
    std::string waitSeconds(const std::string& rest);
    std::string waitFor(const std::string& rest);
    std::string scrollTo(ChatViewController& chat, const std::string& rest);
    // Lets the loop run until `shown` is no longer shown over the chat, at most a few seconds.
    void waitUntilGone(const std::shared_ptr<ViewController>& shown);

    DemoHost& host_;
    AgentControl& agent_;
    std::vector<Command> commands_;
    std::function<void()> progress_;
    bool quit_ = false;
    int failedWaits_ = 0;
    // The provisional ids of the rows whose resent uploads have no outcome yet.
    std::vector<std::string> resends_;
};

} // namespace zorvane::demo
