// What a host application sees of the installed library: images from its bundle shown in image views (a GIF
// playing on the main loop's clock) and an interface file using the widget's own classes; then the chat as
// the README's minimal host uses it, against the installed chat server: the store and settings in the
// program's data folder, the chat presented, a message sent and the agent's answer seen, the customer logged
// out; and the README's host itself chatting with the server (online, a line sent, the answer shown, its end
// with its input; given the server's root with or without its final "/"), saying why it ends when its chat
// screen cannot be presented, that an address that is not http or https is wrong, and that it is offline
// while no server answers. Prints what it finds and exits non-zero when anything is not as a person would
// expect.
//
//   host-program CHAT-SERVER README-HOST...   (each README's host is run in turn)

#include "Zorvane.h"

#include "entry/CustomUserDefaultChat.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/LibraryResources.h"
#include "platform/media/Image.h"
#include "platform/runloop/ScopedManualMainLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "toolkit/InterfaceFiles.h"
#include "toolkit/PaddingLabel.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zorvane;

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
    std::cout << (ok ? "ok   " : "FAIL ") << what << '\n';
    if (!ok) ++failures;
}

std::string text(Size size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// A program started with its own environment additions, stopped (SIGTERM, then waited for) when this ends unless
// it has ended already. Its standard output (and its standard error with it, when asked) can be read, and its
// standard input written and closed.
class Child {
  public:
    Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment, bool readOutput,
          bool writeInput = false, bool readErrors = false) {
        int output[2] = {-1, -1};
        int input[2] = {-1, -1};
        if (readOutput && ::pipe(output) != 0) return;
        if (writeInput && ::pipe(input) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            if (readOutput) {
                ::dup2(output[1], STDOUT_FILENO);
                if (readErrors) ::dup2(output[1], STDERR_FILENO);
                ::close(output[0]);
                ::close(output[1]);
            }
            if (writeInput) {
                ::dup2(input[0], STDIN_FILENO);
                ::close(input[0]);
                ::close(input[1]);
            }
            for (const auto& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
            std::vector<char*> argv;
            for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (readOutput) {
            ::close(output[1]);
            output_ = output[0];
        }
        if (writeInput) {
            ::close(input[0]);
            input_ = input[1];
        }
    }
    ~Child() {
        closeInput();
        if (output_ >= 0) ::close(output_);
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line the program prints, waiting at most `seconds` for it; none when it does not come.
    std::optional<std::string> nextLine(double seconds) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (output_ >= 0 && std::chrono::steady_clock::now() < end) {
            pollfd ready{.fd = output_, .events = POLLIN, .revents = 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char c = 0;
            if (::read(output_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return std::nullopt;
    }
    // Reads lines until one holds `text`, for at most `seconds`.
    bool printsLineWith(const std::string& text, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
            auto line = nextLine(std::chrono::duration<double>(end - now).count());
            if (!line) return false;
            if (line->find(text) != std::string::npos) return true;
        }
        return false;
    }
    void writeLine(const std::string& line) {
        const auto text = line + '\n';
        if (input_ >= 0) (void)!::write(input_, text.data(), text.size());
    }
    void closeInput() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }
    // The exit status once the program has ended by itself within `seconds`; none while it runs.
    std::optional<int> exitStatus(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() >= end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    int input_ = -1;
};

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool chatIsOnline(const std::shared_ptr<ChatViewController>& chat) { return chat && chat->isConversationOnline(); }

bool showsMessage(const std::shared_ptr<ChatViewController>& chat, const std::string& text) {
    if (!chat) return false;
    for (const auto& row : chat->conversationArrayList)
        if (row.content && row.content->find(text) != std::string::npos) return true;
    return false;
}

// The chat as the minimal host presents it, driven as a customer would use it, against the server at `root`.
void chatWithTheServer(const std::string& root, const std::filesystem::path& dataHome) {
    UtilsClassChat::sheard().setBaseUrlChat(root);
    auto& widget = Kestrune::shared();
    const auto created = widget.createDatabaseResult();
    check(created.ok(), "Kestrune creates the database" + (created.ok() ? std::string() : ": " + created.error().description()));
    // The widget names the folder after the program.
    const auto data = dataHome / std::filesystem::read_symlink("/proc/self/exe").filename();
    check(std::filesystem::exists(data / "documents" / "Kestrune.db"), "the database is in the program's data folder");
    widget.appDidFinishLaunching();

    auto window = std::make_shared<Window>(Rect{0, 0, 375, 812});
    auto home = std::make_shared<ViewController>();
    window->setRootViewController(home);
    window->makeKeyAndVisible();
    Application::shared().setApplicationState(Application::State::active);
    widget.presentKestruneVC(home, "Mina Okafor", "mina@example.test", "+1 555 0101", "00000-0000000-0",
                             "device-token", "7b3e9c1a-04d2-4f86-a5e7-c19d3b62f850");
    auto& loop = MainLoop::shared();
    check(loop.runUntil([&] { return chatIsOnline(widget.liveChatScreen()); }, 20), "the chat comes online");
    check(fileText(data / "settings" / FileDefaultsBackend::defaultFileName).find("mina@example.test") != std::string::npos,
          "the settings are kept in the program's data folder");

    auto chat = widget.liveChatScreen();
    auto input = chat ? chat->msgTextField.lock() : nullptr;
    auto send = chat ? chat->sendButton.lock() : nullptr;
    check(input && send, "the chat screen has its composer");
    if (input && send) {
        input->userBeginsEditing();
        input->userTypes("Hello from the host");
        send->simulateTap();
    }
    check(loop.runUntil([&] { return showsMessage(chat, "Thanks for your message \"Hello from the host\""); }, 30),
          "the agent's answer is shown");

    if (chat) {
        chat->close();
        chat->dismiss(false);
    }
    widget.logOutUser();
    loop.runUntil([] { return false; }, 0.2);
    check(CustomUserDefaultChat::sheard().getCustomerEmail().empty(), "logging out forgets the customer");
    window->setRootViewController(nullptr);
}

// A loopback port that is taken but where nothing listens, so that a connection to it is refused; freed at
// the end.
class RefusingPort {
  public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// The README's host, as built from the installed tree, chats with the server: it says when the conversation is
// online, sends a line of its input through the composer, prints the agent's answer and ends with its input.
void runReadmeHost(const std::string& program, const std::string& root, const std::filesystem::path& dataHome) {
    // Each starts as a first run, with no data folder of its own yet.
    std::filesystem::remove_all(dataHome / std::filesystem::path(program).filename());
    Child host({program, root}, {"XDG_DATA_HOME=" + dataHome.string()}, true, true);
    check(host.printsLineWith("[online]", 30), "the README's host says the conversation is online");
    host.writeLine("Hello from the README's host");
    check(host.printsLineWith("you: Hello from the README's host", 10), "the README's host shows its own text");
    check(host.printsLineWith("Thanks for your message \"Hello from the README's host\"", 30),
          "the README's host shows the agent's answer");
    host.closeInput();
    check(host.exitStatus(10) == 0, "the README's host ends with its input, with status 0");

    // Given the server's root without its final "/", it reaches the same server.
    auto bare = root;
    while (bare.ends_with('/'))
        bare.pop_back();
    Child slashless({program, bare}, {"XDG_DATA_HOME=" + dataHome.string()}, true, true);
    check(slashless.printsLineWith("[online]", 30),
          "the README's host given the root without its final \"/\" says the conversation is online");
    slashless.writeLine("Hello without the slash");
    check(slashless.printsLineWith("Thanks for your message \"Hello without the slash\"", 30),
          "the README's host given the root without its final \"/\" shows the agent's answer");
    slashless.closeInput();
    check(slashless.exitStatus(10) == 0,
          "the README's host given the root without its final \"/\" ends with status 0");

    // Given an address that is not http or https, the console says so, and the chat stays offline.
    const auto ftp = "ftp://" + bare.substr(bare.find("://") + 3) + "/";
    Child notHttp({program, ftp}, {"XDG_DATA_HOME=" + dataHome.string()}, true, true, true);
    check(
        notHttp.printsLineWith(
            "The chat server's address is wrong: \"" + ftp + "\" is not an http or https address", 30),
        "the README's host given an ftp address says on the console that it is not an http or https address");
    check(notHttp.printsLineWith("[offline, reconnecting]", 30),
          "the README's host given an ftp address is offline");
    notHttp.closeInput();
    check(notHttp.exitStatus(10) == 0,
          "the README's host given an ftp address ends with its input, with status 0");

    // Pointed at a folder without the library's interface files, it says why it has no chat screen and fails.
    const auto empty = dataHome / "no-resources";
    std::filesystem::create_directories(empty);
    Child failing({program, root}, {"XDG_DATA_HOME=" + dataHome.string(), "ZORVANE_RESOURCES_DIR=" + empty.string()},
                  true, true, true);
    // The reason names the folder and the variable that named it.
    check(failing.printsLineWith(
              "my-app: no chat screen: Interface file not loaded: MainChat.storyboard.json: not in "
              "the folder " +
                  empty.string() + " that ZORVANE_RESOURCES_DIR names, which is empty",
              30),
          "the README's host says why it has no chat screen");
    check(failing.exitStatus(10) == 1, "the README's host without its chat screen ends with status 1");

    // With no chat server answering, it says that it is offline and reconnecting, and still ends with its
    // input.
    RefusingPort nothing;
    check(nothing.port() != 0, "a loopback port where nothing listens");
    Child offline({program, "http://127.0.0.1:" + std::to_string(nothing.port()) + "/"},
                  {"XDG_DATA_HOME=" + dataHome.string()}, true, true);
    check(offline.printsLineWith("[offline, reconnecting]", 30), "the README's host says that it is offline");
    offline.closeInput();
    check(offline.exitStatus(10) == 0, "the README's host with no server ends with its input, with status 0");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: host-program CHAT-SERVER README-HOST...\n";
        return 2;
    }
    // A README's host that has ended early does not end this one through its input pipe.
    std::signal(SIGPIPE, SIG_IGN);
    // The program's data folder under a temporary XDG data directory, which the widget picks by itself.
    const auto dataHome = std::filesystem::temp_directory_path() / ("zorvane-host-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    {
        ScopedManualMainLoop loop;
        Bundle::main().setRoot(HOST_BUNDLE);

        // The installed library reads the resources it carries inside itself: no path, wherever the tree is.
        const auto libraryRoot = Bundle::library().root();
        check(libraryRoot == std::filesystem::path(libraryResourcesInside), "the library's resources are inside it");

        ImageView still(Image::named("dot", Bundle::main()));
        check(still.image() != nullptr, "dot.png decodes");
        check(still.intrinsicContentSize() == Size{2, 2}, "PNG image view is 2x2: " + text(still.intrinsicContentSize()));

        ImageView animated(Image::named("spinner", Bundle::main()));
        check(animated.image() && animated.image()->images().size() == 2, "spinner.gif decodes into two frames");
        check(animated.intrinsicContentSize() == Size{2, 2}, "GIF image view is 2x2: " + text(animated.intrinsicContentSize()));
        check(animated.isAnimating() && animated.displayedFrameIndex() == 0, "GIF starts on its first frame");
        loop.advance(0.15);
        check(animated.displayedFrameIndex() == 1, "GIF shows its second frame 0.15 s later");

        auto nib = loadNib("HostCard", Bundle::main());
        check(nib.ok(), "HostCard.nib.json loads");
        if (nib.ok()) {
            auto objects = (*nib)->instantiate();
            check(objects.ok(), "HostCard instantiates" + (objects.ok() ? std::string() : ": " + objects.error().message));
            if (objects.ok() && !objects->empty()) {
                auto card = std::dynamic_pointer_cast<View>(objects->front());
                auto title = card ? std::dynamic_pointer_cast<PaddingLabel>(card->viewWithTag(2)) : nullptr;
                check(title && title->text() == "Hello from the host" && title->leftInset() == 12,
                      "its title is a PaddingLabel with the file's text and inset");
                auto icon = card ? std::dynamic_pointer_cast<ImageView>(card->viewWithTag(3)) : nullptr;
                check(icon && icon->intrinsicContentSize() == Size{2, 2}, "its icon shows dot.png at 2x2");
            }
        }

        // The entry and the chat screen's interface file and images come with the installed library.
        check(ChatViewController::instantiate() != nullptr, "MainChat gives the chat screen");
        check(Image::named("wifi_ic", Bundle::library()) != nullptr, "the library's own images are installed");
        check(!Kestrune::shared().isKestruneWidgetNotification({}), "Kestrune answers for notifications");
    }

    {
        // The installed chat server on a free port, its scripted agent answering.
        Child server({argv[1], "--port", "0", "--always-open", "--no-topics"}, {}, true);
        const auto line = server.nextLine(20).value_or("");
        const auto at = line.find("http://");
        const auto root = at == std::string::npos ? std::string() : line.substr(at, line.find(' ', at) - at);
        check(!root.empty(), "the installed chat server starts: " + line);
        if (!root.empty()) {
            chatWithTheServer(root, dataHome);
            for (int host = 2; host < argc; ++host) runReadmeHost(argv[host], root, dataHome);
        }
    }
    std::filesystem::remove_all(dataHome);

    std::cout << (failures == 0 ? "host program: all as expected" : "host program: failures") << '\n';
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
