// What a host application sees of the installed library: images from its bundle shown in image views (a GIF
// playing on the main loop's clock) and an interface file using the widget's own classes. Prints what it
// finds and exits non-zero on the first thing that is not as a person would expect.

#include "chat/ChatViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/Image.h"
#include "platform/runloop/ScopedManualMainLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "toolkit/InterfaceFiles.h"
#include "toolkit/PaddingLabel.h"
#include "widget/Kestrune.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

using namespace zorvane;

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
    std::cout << (ok ? "ok   " : "FAIL ") << what << '\n';
    if (!ok) ++failures;
}

std::string text(Size size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

} // namespace

int main() {
    ScopedManualMainLoop loop;
    Bundle::main().setRoot(HOST_BUNDLE);

    // The installed library reads its resources from where they were installed.
    const auto libraryRoot = Bundle::library().root();
    check(libraryRoot && std::filesystem::equivalent(*libraryRoot, LIBRARY_RESOURCES),
          "library resources at " + std::string(LIBRARY_RESOURCES));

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
    const auto documents = std::filesystem::temp_directory_path() / ("zorvane-host-" + std::to_string(::getpid()));
    std::filesystem::create_directories(documents);
    FileManager::defaultManager().setDocumentsRoot(documents);
    Kestrune::shared().createDatabase();
    check(std::filesystem::exists(documents / "Kestrune.db"), "Kestrune creates the database file");
    check(!Kestrune::shared().isKestruneWidgetNotification({}), "Kestrune answers for notifications");
    std::filesystem::remove_all(documents);

    std::cout << (failures == 0 ? "host program: all as expected" : "host program: failures") << '\n';
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
