#pragma once

#include "DemoOptions.h"

#include <memory>
#include <optional>
#include <string>

namespace zorvane {
class ChatViewController;
class MainLoop;
class ViewController;
class Window;
namespace chatserver {
class ChatServer;
}
} // namespace zorvane

namespace zorvane::demo {

// The host application: its data folder (the widget's documents directory and the host's settings file),
// a chat server (inside the process unless one is named), its own key window and root view controller,
// and the widget reached through `Kestrune::shared()` as any host reaches it.
class DemoHost {
  public:
    explicit DemoHost(DemoOptions options);
    ~DemoHost();
    DemoHost(const DemoHost&) = delete;
    DemoHost& operator=(const DemoHost&) = delete;

    // Prepares the folders, settings and server and shows the chat screen; false with `problem` set when
    // something the demo needs is not there.
    bool start(std::string& problem);
    // Closes the chat screen, lets its connection say goodbye and stops the embedded server.
    void stop();

    const DemoOptions& options() const { return options_; }
    // "http://127.0.0.1:<port>/".
    const std::string& serverRoot() const { return serverRoot_; }
    bool hasEmbeddedServer() const { return server_ != nullptr; }
    // That the embedded server could not have its port of this data folder again and runs on another, with
    // what that means for earlier files; empty when it has its port.
    const std::string& portNotice() const { return portNotice_; }
    MainLoop& loop();

    // The chat screen while it is open.
    std::shared_ptr<ChatViewController> chatScreen() const;
    // Presents the chat screen from the host's root view controller with the customer of the options, once a
    // chat screen still leaving it has gone; why the chat did not open, or empty.
    std::string presentChat();
    // The host logs the customer out: the chat screen closes and the widget forgets the session.
    void signOut();
    // The agent sends the file at `path` (kept by the embedded server and served from it) in the
    // conversation a customer last wrote in; what happened, in one line.
    std::string sendAgentFile(const std::filesystem::path& path, const std::string& caption,
                              std::optional<std::string> voiceDuration = std::nullopt);
    // The agent sends a voice message: a generated tone of `seconds`.
    std::string sendAgentVoice(double seconds);

    // The file in the data folder that a running demo holds locked.
    static constexpr const char* lockFileName = "demo.lock";

  private:
    // Takes the data folder's lock; false with `problem` set when another demo holds it.
    bool lockDataFolder(std::string& problem);

    DemoOptions options_;
    int lockFd_ = -1;
    std::string serverRoot_;
    std::string portNotice_;
    std::unique_ptr<chatserver::ChatServer> server_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<ViewController> root_;
};

} // namespace zorvane::demo
