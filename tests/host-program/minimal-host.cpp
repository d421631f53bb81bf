// A host application with the Zorvane chat widget that draws the chat itself, as lines of text: it presents
// the chat screen for one customer, says whether the conversation is online (and when it is not), prints each
// row that is new or changed, and sends each line typed on standard input through the screen's composer. It
// ends with its input (Ctrl-D). Usage: my-app [CHAT-SERVER-ROOT]
#include "Zorvane.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace zorvane;

namespace {

// One row as a line. The row's `type` says "text", "file" or "system"; a file row has its `files` too.
std::string rowLine(const ConversationsByUUID& row) {
    std::string who = row.isFromWidget.value_or(false) ? "you" : row.sender.value_or("");
    if (who.empty()) who = "support";
    return who + ": " + row.content.value_or("");
}

// Draws the chat: prints the rows that are new or changed since the last drawing, oldest first. The screen
// keeps its rows newest first (index 0 is the newest), so they are read from the end.
void draw(const ChatViewController& chat, std::vector<std::string>& drawn) {
    const auto& rows = chat.conversationArrayList;
    std::vector<std::string> lines;
    for (auto index = rows.size(); index-- > 0;) lines.push_back(rowLine(rows[index]));
    for (std::size_t line = 0; line < lines.size(); ++line)
        if (line >= drawn.size() || drawn[line] != lines[line]) std::cout << lines[line] << '\n';
    std::cout << std::flush;
    drawn = std::move(lines);
}

// Types `text` into the composer's text view and taps its Send button, as the customer would. A text sent
// while the conversation is offline waits in the widget's queue and goes out once it is online.
void send(ChatViewController& chat, const std::string& text) {
    auto input = chat.msgTextField.lock();
    auto sendButton = chat.sendButton.lock();
    if (!input || !sendButton) return;
    input->userTypes(text);
    sendButton->simulateTap();
}

} // namespace

int main(int argc, char** argv) {
    // What only the host knows: the organisation's chat server (its root, ending in "/") and chat channel.
    UtilsClassChat::sheard().setBaseUrlChat(argc > 1 ? argv[1] : "http://127.0.0.1:5003/");
    const std::string channelId = "7b3e9c1a-04d2-4f86-a5e7-c19d3b62f850";

    // The widget keeps its store and settings in the program's data folder ($XDG_DATA_HOME/my-app, else
    // ~/.local/share/my-app) unless the host sets FileManager's documents root and UserDefaults' back-end.
    auto& widget = Kestrune::shared();
    if (auto created = widget.createDatabaseResult(); !created) {
        std::cerr << "my-app: no chat store: " << created.error().description() << '\n';
        return 1;
    }
    widget.appDidFinishLaunching();

    // The host's own window and first screen, which the chat screen is presented from.
    auto window = std::make_shared<Window>(Rect{0, 0, 375, 812});
    auto home = std::make_shared<ViewController>();
    window->setRootViewController(home);
    window->makeKeyAndVisible();
    Application::shared().setApplicationState(Application::State::active);

    if (auto presented = widget.presentKestruneVCResult(home, "Mina Okafor", "mina@example.test", "+1 555 0101",
                                                        "00000-0000000-0", "device-token", channelId);
        !presented) {
        std::cerr << "my-app: no chat screen: " << presented.error().description() << '\n';
        return 1;
    }

    // The widget works on the main loop, on this thread. Standard input is read on a thread of its own, which
    // hands each line to the loop.
    auto& loop = MainLoop::shared();
    bool inputEnded = false;
    std::thread reader([&] {
        for (std::string line; std::getline(std::cin, line);)
            loop.post([line] {
                if (auto chat = Kestrune::shared().liveChatScreen()) send(*chat, line);
            });
        loop.post([&] { inputEnded = true; });
    });

    std::vector<std::string> drawn;
    std::optional<bool> online; // nothing said yet
    while (!inputEnded) {
        // The chat screen presented last, while it is open (the server may end the session).
        if (auto chat = widget.liveChatScreen()) {
            if (chat->isConversationOnline() != online) {
                online = chat->isConversationOnline();
                std::cout << (*online ? "[online]" : "[offline, reconnecting]") << std::endl;
            }
            draw(*chat, drawn);
        }
        loop.runUntil([&] { return inputEnded; }, 0.1);
    }
    reader.join();

    // The chat ends with the program: its connection closes and the screen goes.
    if (auto chat = widget.liveChatScreen()) {
        chat->close();
        chat->dismiss(false);
    }
    return 0;
}
