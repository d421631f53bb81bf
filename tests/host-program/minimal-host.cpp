// A host application with the Zorvane chat widget: it presents the chat screen for one customer and runs
// until the screen closes. Usage: my-app [CHAT-SERVER-ROOT]
#include "Zorvane.h"

#include <iostream>
#include <memory>

using namespace zorvane;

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

    widget.presentKestruneVC(home, "Mina Okafor", "mina@example.test", "+1 555 0101", "00000-0000000-0",
                             "device-token", channelId);

    // The widget works on the main loop; the host runs it for as long as the chat is open.
    auto& loop = MainLoop::shared();
    while (widget.liveChatScreen()) loop.runUntil([] { return false; }, 1.0);
    return 0;
}
