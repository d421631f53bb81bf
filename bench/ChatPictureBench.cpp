// A picture of huge dimensions in a picture cell: a PNG of 8192 x 4882 pixels (about 160 MB decoded, far past
// the picture cache's 64 MiB, a small file) on the local chat server, in this process on a free loopback
// port. A cell's image view (210 x 160 points) asks for it on the real main loop every 100 ms for 10 s, as
// redraws do, while a repeating 10 ms timer measures how late the loop runs; halfway, other pictures fill the
// cache and push out everything in it. Before, each redraw fetched and decoded the picture again on the main
// loop, 2.3-2.8 s late each time.
//
// Figures: how often the server served the picture, how long until the cell showed it, the size it is kept
// at, and the timer's lateness (50th and 99th percentiles against its own cadence) for the loaded loop and,
// in the same run, the idle loop (one idle second before each round). Goals: one fetch per round, the picture
// kept no larger than what covers the cell, the loaded 99th percentile within 5 ms of the idle one, and no
// fire of the loaded loop later than 250 ms (a busy machine's own hiccups stay well under it).
//
// Then memory: one new such picture in one cell, then twelve distinct new ones in twelve cells at once, as a
// screen of them asks; each until every cell shows its picture. Figure: the process's peak resident memory
// over what it held at the start of the step (the kernel's high-water mark, reset at the step's start), and
// how long until the last cell showed its picture. Goal: the twelve peak at no more than twice the one.
//
// Usage: chat_picture_bench [rounds]   (default 3)

#include "ChatServer.h"
#include "HugePicture.h"

#include "client/Cache.h"
#include "client/ImageViewLoading.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MemoryDefaultsBackend.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Image.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

#include "LoopLateness.h"
#include "QuietConsole.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace zorvane;
using namespace zorvane::bench;

namespace {

constexpr std::uint32_t pictureWidth = 8192, pictureHeight = 4882;
constexpr double redrawInterval = 0.100;
constexpr double roundSeconds = 10.0;
constexpr double lateGoalMs = 5.0;
constexpr double worstGoalMs = 250.0;
constexpr int screenOfPictures = 12;
constexpr double memoryStepSeconds = 120.0;

// A line of /proc/self/status ("VmRSS", "VmHWM") in bytes; 0 when it cannot be read.
long long statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::atoll(line.c_str() + field.size() + 1) * 1024;
    }
    return 0;
}

// Starts the kernel's high-water mark of resident memory again from what is resident now.
bool resetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

double mib(long long bytes) { return static_cast<double>(bytes) / (1024 * 1024); }

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    quietConsoleAndMemoryDefaults();

    chatserver::ServerConfig config;
    config.agentEnabled = false;
    chatserver::ChatServer server(config);
    const auto port = server.start(0);
    if (!port) {
        std::fprintf(stderr, "chat server: %s\n", port.error().description().c_str());
        return 1;
    }
    const auto png = chatserver::hugePicturePng(pictureWidth, pictureHeight);
    std::printf("picture: %u x %u pixels, %.1f MB decoded, %zu bytes as a file; cache %zu MiB\n", pictureWidth,
                pictureHeight, double(pictureWidth) * pictureHeight * 4 / 1e6, png.size(),
                Cache::defaultCapacityBytes / (1024 * 1024));
    MainLoop& loop = MainLoop::shared();
    const double cellWidth = 210, cellHeight = 160;
    const double scale = Screen::main().scale();

    bool allMet = true;
    for (int round = 1; round <= rounds; ++round) {
        Cache::shared().removeAllObjects();
        // A new address each round: a new picture to the widget.
        auto stored = server.state().storeFiles({{png, "image/png", "huge.png"}});
        if (!stored) {
            std::fprintf(stderr, "the server did not keep the picture: %s\n", stored.error().description().c_str());
            return 1;
        }
        const std::string name = stored->front().storedName;
        const std::string url = server.state().fileUrl(name);

        // The other pictures are made before the clock runs: only their arrival in the cache is timed.
        std::vector<std::shared_ptr<const Image>> fillers;
        for (int filler = 0; filler < 4; ++filler) {
            const std::uint32_t side = 2400;
            fillers.push_back(Image::make(side, side, Bytes(std::size_t{side} * side * 4, 0x40)));
        }

        std::vector<double> idle;
        {
            LatenessProbe probe(loop, idle);
            loop.runUntil([] { return false; }, 1.0);
        }

        std::vector<double> loaded;
        auto view = std::make_shared<ImageView>();
        view->setFrame(Rect{0, 0, cellWidth, cellHeight});
        const double start = loop.clock().uptime();
        double shownAfter = -1;
        double nextRedraw = start;
        bool filled = false;
        {
            LatenessProbe probe(loop, loaded, [&] {
                const double now = loop.clock().uptime();
                if (shownAfter < 0 && view->image()) shownAfter = now - start;
                if (!filled && now - start >= roundSeconds / 2) {
                    // Other pictures fill the cache: everything in it goes.
                    for (std::size_t filler = 0; filler < fillers.size(); ++filler)
                        Cache::shared().setObject(fillers[filler], "filler-" + std::to_string(filler));
                    filled = true;
                }
                if (now >= nextRedraw) {
                    setImage(*view, url, nullptr);
                    nextRedraw += redrawInterval;
                }
            });
            loop.runUntil([] { return false; }, roundSeconds);
        }
        const auto fetches = server.fileFetches(name);
        const auto shown = view->image();
        const bool covers = shown && shown->pixelWidth() >= cellWidth * scale && shown->pixelHeight() >= cellHeight * scale;
        const bool noLarger = shown && (shown->pixelWidth() <= cellWidth * scale + 1 || shown->pixelHeight() <= cellHeight * scale + 1);
        const double slack = percentileMs(loaded, 99) - percentileMs(idle, 99);
        const double worst = percentileMs(loaded, 100);
        const bool met = fetches == 1 && covers && noLarger && slack <= lateGoalMs && worst <= worstGoalMs;
        allMet = allMet && met;

        std::printf("round %d: %zu fetch(es) over %d redraws; shown after %.0f ms at %u x %u (%.2f MB kept)\n", round,
                    fetches, static_cast<int>(roundSeconds / redrawInterval), shownAfter * 1000,
                    shown ? shown->pixelWidth() : 0u, shown ? shown->pixelHeight() : 0u,
                    shown ? double(shown->pixelWidth()) * shown->pixelHeight() * 4 / 1e6 : 0.0);
        printLateness("  idle  ", idle);
        printLateness("  loaded", loaded);
        std::printf("  goals: one fetch %s, kept at the cell's size %s, p99 within %.0f ms of idle (%+.2f ms) %s\n",
                    fetches == 1 ? "met" : "MISSED", covers && noLarger ? "met" : "MISSED", lateGoalMs, slack,
                    slack <= lateGoalMs ? "met" : "MISSED");
        std::printf("         worst fire under %.0f ms (%.2f ms) %s\n", worstGoalMs, worst,
                    worst <= worstGoalMs ? "met" : "MISSED");
    }

    // Memory: the peak over the step's start, for one picture and then for a screen of distinct ones.
    struct MemoryStep {
        long long peak = -1;
        double seconds = 0;
    };
    auto peakFor = [&](int pictures) -> MemoryStep {
        Cache::shared().removeAllObjects();
        std::vector<std::string> urls;
        for (int picture = 0; picture < pictures; ++picture) {
            auto stored = server.state().storeFiles({{png, "image/png", "huge.png"}});
            if (!stored) return {};
            urls.push_back(server.state().fileUrl(stored->front().storedName));
        }
        std::vector<std::shared_ptr<ImageView>> views;
        if (!resetPeakResident()) return {};
        const long long start = statusBytes("VmRSS");
        const double startTime = loop.clock().uptime();
        for (const auto& url : urls) {
            views.push_back(std::make_shared<ImageView>());
            views.back()->setFrame(Rect{0, 0, cellWidth, cellHeight});
            setImage(*views.back(), url, nullptr);
        }
        const bool shown = loop.runUntil(
            [&] {
                return std::ranges::all_of(views, [](const auto& view) { return view->image() != nullptr; });
            },
            memoryStepSeconds);
        const long long peak = statusBytes("VmHWM");
        if (!shown) return {};
        return {peak - start, loop.clock().uptime() - startTime};
    };
    const auto one = peakFor(1);
    const auto screen = peakFor(screenOfPictures);
    const long long onePeak = one.peak, screenPeak = screen.peak;
    if (onePeak <= 0 || screenPeak < 0) {
        std::fprintf(stderr, "memory: the pictures were not shown, or the peak could not be read\n");
        return 1;
    }
    const bool memoryMet = screenPeak <= 2 * onePeak;
    allMet = allMet && memoryMet;
    std::printf(
        "memory: peak resident over the start, 1 picture %.1f MiB, %d distinct pictures %.1f MiB (%.2fx)\n",
        mib(onePeak), screenOfPictures, mib(screenPeak), static_cast<double>(screenPeak) / onePeak);
    std::printf("  all shown after %.1f s (1 picture), %.1f s (%d pictures)\n", one.seconds, screen.seconds,
                screenOfPictures);
    std::printf("  goal: %d pictures at most 2x one picture %s\n", screenOfPictures,
                memoryMet ? "met" : "MISSED");

    server.stop();
    std::printf("chat_picture_bench: %s\n", allMet ? "all goals met" : "goals missed");
    return allMet ? 0 : 1;
}
