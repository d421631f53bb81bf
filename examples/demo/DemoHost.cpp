#include "DemoHost.h"

#include "ChatServer.h"

#include "chat/ChatViewController.h"
#include "client/ApiClient.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/FileDefaultsBackend.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/hub/HubConnectionState.h"
#include "platform/media/AudioFileWriter.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "widget/Kestrune.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zorvane::demo {
namespace {

// The widget's console lines, kept in a file of the data folder so that they do not run into the screen.
class FileSink final : public LogSink {
  public:
    explicit FileSink(const std::filesystem::path& path) : out_(path, std::ios::app) {}
    void write(std::string_view line) override {
        std::lock_guard lock(mutex_);
        out_ << line << '\n';
        out_.flush();
    }

  private:
    std::mutex mutex_;
    std::ofstream out_;
};

class StderrSink final : public LogSink {
  public:
    void write(std::string_view line) override {
        std::lock_guard lock(mutex_);
        std::fprintf(stderr, "log: %.*s\n", int(line.size()), line.data());
    }

  private:
    std::mutex mutex_;
};

// The host's own first screen, under the chat screen it presents.
class HostRootViewController : public ViewController {
    ZORVANE_OBJECT(HostRootViewController)
  public:
    void viewDidLoad() override {
        auto label = std::make_shared<Label>();
        label->setText("Zorvane demo host");
        view()->addSubview(label);
    }
};

bool makePrivateDirectory(const std::filesystem::path& path, std::string& problem) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error || !std::filesystem::is_directory(path)) {
        problem = "cannot make the folder " + path.string() + (error ? ": " + error.message() : "");
        return false;
    }
    // Documents and settings hold the customer's data and tokens.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
    return true;
}

// The port the inside chat server had for this data folder, if one was kept.
std::optional<std::uint16_t> keptPort(const std::filesystem::path& file) {
    std::ifstream in(file);
    unsigned port = 0;
    if (!(in >> port) || port == 0 || port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

void keepPort(const std::filesystem::path& file, std::uint16_t port) {
    std::ofstream out(file, std::ios::trunc);
    out << port << '\n';
}

// Ports for a data folder's first run, tried in turn: outside the range the system hands out to connections of
// its own choosing, so that no program's outgoing connection takes the kept port between two runs; where to
// begin is drawn, so that demos on two folders seldom meet. None where the range leaves no room.
std::vector<std::uint16_t> lastingPorts() {
    unsigned low = 32768, high = 60999;
    if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range) range >> low >> high;
    unsigned first = 0, last = 0;
    if (low > 10240) {
        first = low - 8192;
        last = low - 1;
    } else if (high < 65535 - 1024) {
        first = high + 1;
        last = 65535;
    } else {
        return {};
    }
    std::random_device random;
    const unsigned count = last - first + 1;
    const unsigned start = random() % count;
    std::vector<std::uint16_t> ports;
    for (unsigned tried = 0; tried < 16; ++tried)
        ports.push_back(static_cast<std::uint16_t>(first + (start + tried * 97) % count));
    return ports;
}

chatserver::ChatSeed organisation(const DemoOptions& options) {
    auto seed = chatserver::ChatSeed::standard();
    // The widget signs the agent's voice messages with the organisation's name and its text messages with the
    // sender's: the demo's one agent goes by one name.
    seed.organisation.orgName = seed.agentName;
    if (options.alwaysOpen) seed.openAroundTheClock();
    if (options.alwaysClosed) seed.closedAroundTheClock();
    if (options.noTopics) seed.topics.clear();
    return seed;
}

// How long a chat screen that is leaving is given to go before another is presented.
constexpr double dismissalSeconds = 5;

} // namespace

DemoHost::DemoHost(DemoOptions options) : options_(std::move(options)) {}

DemoHost::~DemoHost() {
    stop();
    if (lockFd_ >= 0) ::close(lockFd_);
}

bool DemoHost::lockDataFolder(std::string& problem) {
    const auto path = options_.dataDirectory / lockFileName;
    lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
        problem = "cannot open " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    // Held until the demo ends; the system lets it go when the process dies, however it dies.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return true;
    const int error = errno;
    ::close(lockFd_);
    lockFd_ = -1;
    if (error == EWOULDBLOCK)
        problem = "another demo is using the data folder " + options_.dataDirectory.string() +
                  "; end it first, or give this one a folder of its own with --data DIR";
    else
        problem = "cannot lock " + path.string() + ": " + std::strerror(error);
    return false;
}

MainLoop& DemoHost::loop() { return MainLoop::shared(); }

bool DemoHost::start(std::string& problem) {
    const auto& data = options_.dataDirectory;
    // One demo at a time on a data folder: two would share its store and the inside server's state.
    if (!makePrivateDirectory(data, problem) || !lockDataFolder(problem) ||
        !makePrivateDirectory(data / "documents", problem) || !makePrivateDirectory(data / "settings", problem))
        return false;
    if (options_.verbose) Log::setSink(std::make_shared<StderrSink>());
    else Log::setSink(std::make_shared<FileSink>(data / "widget.log"));
    UserDefaults::standard().setBackend(std::make_shared<FileDefaultsBackend>(data / "settings"));
    FileManager::defaultManager().setDocumentsRoot(data / "documents");
    (void)loop(); // this thread is the main loop's

    if (options_.server) {
        serverRoot_ = *options_.server;
    } else {
        chatserver::ServerConfig config;
        config.controlEnabled = true;
        // The server keeps its side of the conversation next to the widget's, so that both survive a restart.
        config.dataDirectory = (data / "chat-server").string();
        if (options_.quickAgent) {
            config.agentReadDelay = std::chrono::milliseconds(50);
            config.agentTypingDelay = std::chrono::milliseconds(100);
            config.agentReplyDelay = std::chrono::milliseconds(200);
        }
        server_ = std::make_unique<chatserver::ChatServer>(config, organisation(options_));
        // The same port as last time on this data folder while it is free: the addresses of the files the
        // server keeps, stored with the widget's rows, name it.
        const auto portFile = data / "chat-server-port";
        const auto kept = keptPort(portFile);
        const auto startOnALastingPort = [&] {
            for (const auto lasting : lastingPorts())
                if (auto started = server_->start(lasting)) return started;
            return server_->start(0);
        };
        auto port = kept ? server_->start(*kept) : startOnALastingPort();
        if (kept && !port) {
            const auto why = port.error().description();
            port = server_->start(0);
            if (port)
                portNotice_ = "The chat server's port " + std::to_string(*kept) + ", kept for this data folder, is "
                              "taken (" + why + "): it runs on port " + std::to_string(*port) +
                              " now, and the files of earlier messages, whose addresses name the old port, may not "
                              "download.";
        }
        if (port) keepPort(portFile, *port);
        if (!port) {
            problem = "the chat server did not start: " + port.error().description();
            server_.reset();
            return false;
        }
        serverRoot_ = server_->baseUrl();
    }
    UtilsClassChat::sheard().setBaseUrlChat(serverRoot_);
    ApiClient::install(std::make_shared<ApiClient>());

    window_ = std::make_shared<Window>(Rect{0, 0, 375, 812});
    root_ = std::make_shared<HostRootViewController>();
    window_->setRootViewController(root_);
    window_->makeKeyAndVisible();
    Application::shared().setApplicationState(Application::State::active);

    auto& widget = Kestrune::shared();
    widget.createDatabase();
    widget.appDidFinishLaunching();
    if (auto why = presentChat(); !why.empty()) {
        problem = "the chat screen could not be shown: " + why;
        return false;
    }
    return true;
}

std::string DemoHost::presentChat() {
    // A chat screen that is leaving (the forced log-out's OK dismisses it) still holds the root until its
    // dismissal ends, and the root presents nothing else meanwhile.
    loop().runUntil(
        [&] {
            const auto shown = root_->presentedViewController();
            return !shown || !shown->isBeingDismissed();
        },
        dismissalSeconds);
    auto shown = Kestrune::shared().presentKestruneVCResult(root_, options_.customerName, options_.customerEmail,
                                                           options_.customerPhone, options_.customerCNIC,
                                                           options_.deviceToken, options_.channelId);
    return shown ? std::string() : shown.error().message;
}

void DemoHost::signOut() {
    if (auto chat = chatScreen()) {
        chat->close();
        chat->dismiss(false);
    }
    Kestrune::shared().logOutUser();
}

std::string DemoHost::sendAgentVoice(double seconds) {
    if (!server_) return "only the chat server inside the demo takes files from the agent";
    const auto path = options_.dataDirectory / "agent-voice.m4a";
    const auto written = writeToneFile(path, seconds, AudioFileWriter::Options{.format = AudioFileWriter::Format::aacM4A,
                                                                               .sampleRate = 12000});
    if (!written) return "the tone could not be written: " + written.error().message;
    const auto whole = static_cast<int>(seconds);
    char duration[16];
    std::snprintf(duration, sizeof duration, "%d:%02d", whole / 60, whole % 60);
    auto sent = sendAgentFile(path, "", std::string(duration));
    std::filesystem::remove(path);
    return sent;
}

std::string DemoHost::sendAgentFile(const std::filesystem::path& path, const std::string& caption,
                                    std::optional<std::string> voiceDuration) {
    if (!server_) return "only the chat server inside the demo takes files from the agent";
    const auto conversation = server_->hub().latestConversationUid();
    if (!conversation) return "no conversation yet: write a message first";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + path.string();
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto name = path.filename().string();
    auto stored = server_->state().storeFiles(
        {{.bytes = std::move(bytes), .contentType = "application/" + extension, .originalName = name}});
    if (!stored) return "the server did not keep the file: " + stored.error().description();
    auto sent = server_->injectAgentMessage(chatserver::AgentMessage{
        .conversationUid = *conversation,
        .content = name,
        .type = "file",
        .caption = caption.empty() ? std::nullopt : std::optional(caption),
        .voiceDuration = std::move(voiceDuration),
        .files = {FileDataModel{.type = extension, .documentName = stored->front().storedName,
                                .documentOriginalName = name, .caption = caption}}});
    return sent ? "done" : "refused: " + sent.error().description();
}

std::shared_ptr<ChatViewController> DemoHost::chatScreen() const { return Kestrune::shared().liveChatScreen(); }

void DemoHost::stop() {
    if (root_) {
        if (auto chat = chatScreen()) {
            auto connection = chat->chatHubConnection;
            chat->close();
            // The connection's closing handshake runs on the loop; it is given a moment, no more.
            loop().runUntil([&] { return !connection || connection->state() == HubConnectionState::disconnected; },
                            2.0);
        }
        root_->dismiss(false);
        loop().runUntilIdle();
        window_->setRootViewController(nullptr);
        root_.reset();
        window_.reset();
    }
    if (server_) {
        server_->stop();
        server_.reset();
    }
}

} // namespace zorvane::demo
