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
// kept no larger than what covers the cell, the loaded 99th percentile within 5 ms of the idle one.
//
// Every round below has that last goal too, and every round has one for the worst single wait: no fire of the
// loaded loop later than 20 ms (on a quiet machine; the idle loop's worst is printed beside it).
//
// Then memory: one new such picture in one cell, then twelve distinct new ones in twelve cells at once, as a
// screen of them asks; each until every cell shows its picture. Figure: the process's peak resident memory
// over what it held at the start of the step (the kernel's high-water mark, reset at the step's start), and
// how long until the last cell showed its picture. Goal: the twelve peak at no more than twice the one.
//
// Then phone photos, as the chat screen's cells show them (kept at the cell's size): 16 distinct 4096 x 4096
// progressive JPEGs and 16 distinct 4032 x 3024 baseline JPEGs, each sent by the agent (fetched from the
// server) and as the customer's own (base64 text in the message's row, each row its own, shown by the chat
// table's own picture cells, filled from their rows on every redraw, so that a copy of the text per fill
// shows). Each round shows first one such picture, then the sixteen, in cells redrawn every 100 ms, at least
// 100 times and until every cell shows its picture.
// Figures: the peak resident memory over the round's start (goal: the sixteen at most 2x the one), the
// fetches per address (goal: one), and the timer's 99th percentile lateness against the idle loop's.
//
// Then pictures in bursts, in cells as the chat table reuses them: rows arrive five at a time every 300 ms,
// each moving every cell on screen to another row's picture; once all have come the screen scrolls to the
// bottom and back, then closes, and a new screen opens and pages through every row, each page until its
// pictures are drawn. Two such rounds: 41 pictures of which 40 have unreadable headers (broken), and 49 of
// mixed sizes (photos with a camera's grain, so that their files are as large as a phone's, progressive and
// baseline; PNGs; small ones). Figures: the fetches per address
// (goal: each address once), the lines saying a picture could not be loaded (goal: one per broken picture),
// the timer's 99th percentile lateness against the idle loop's (goal: within 5 ms), and for the mixed sizes
// the peak resident memory over the round's start against the largest of them shown alone in one cell
// (goal: at most 2x), and what stays resident once the screen is gone, its decodes are done and the caches
// are emptied, against the same (goal: at most a twelfth; memory a decode freed but kept, in whatever way,
// stays resident).
//
// Then the customer's own photos: five distinct 4032 x 3024 JPEG files picked at once in the photo picker,
// handed over, previewed page by page (each page swiped to once its picture shows) and sent with the
// preview's Send. Figures: the peak resident memory over the round's start against one such photo's decode
// alone (goal: at most 2x), how long the round took, and the timer's 99th percentile lateness against the
// idle loop's (goal: within 5 ms).
//
// Usage: chat_picture_bench [rounds]   (default 3)
//        chat_picture_bench bursts     (the rounds of pictures in bursts only)

#include "ChatServer.h"
#include "HugePicture.h"

#include "cells/CellInterfaceFiles.h"
#include "cells/ConversationCellImageLoginUser.h"
#include "chat/ChatInterfaceFiles.h"
#include "client/Cache.h"
#include "client/ImageViewLoading.h"
#include "composer/ImagePicker.h"
#include "composer/MultiImageCVCell.h"
#include "composer/SelectedFilePreview.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MemoryDefaultsBackend.h"
#include "platform/foundation/SharedText.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Image.h"
#include "platform/media/ItemProvider.h"
#include "platform/media/JpegCodec.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PhotoPickerViewController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "records/ConversationsByUUID.h"

#include "LoopLateness.h"
#include "QuietConsole.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <malloc.h>
#include <unistd.h>

using namespace zorvane;
using namespace zorvane::bench;

namespace {

constexpr std::uint32_t pictureWidth = 8192, pictureHeight = 4882;
constexpr double redrawInterval = 0.100;
constexpr double roundSeconds = 10.0;
constexpr double lateGoalMs = 5.0;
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

// A smooth photo-like picture (what JPEG keeps well), as a JPEG file.
// With `grain`, each sample moves by up to that much, as a camera's noise does: files of a phone photo's
// size.
std::vector<std::uint8_t> photoJpeg(std::uint32_t width, std::uint32_t height, bool progressive,
                                    int grain = 0, std::uint8_t shade = 0) {
    Bytes pixels(std::size_t{width} * height * 4);
    std::uint32_t noise = 2463534242u;
    const auto grainy = [&](unsigned value) {
        if (grain == 0) return static_cast<std::uint8_t>(value);
        noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
        const int moved = static_cast<int>(value) + static_cast<int>(noise % (2 * grain + 1)) - grain;
        return static_cast<std::uint8_t>(std::clamp(moved, 0, 255));
    };
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            auto* p = pixels.data() + (std::size_t{y} * width + x) * 4;
            p[0] = grainy(x * 255 / width);
            p[1] = grainy(y * 255 / height);
            p[2] = grainy((x + y + shade) % 256);
            p[3] = 255;
        }
    }
    auto image = Image::make(width, height, std::move(pixels));
    auto jpeg = image ? JpegCodec::encode(*image, 0.85, progressive) : std::nullopt;
    return jpeg ? *jpeg : std::vector<std::uint8_t>{};
}

// The customer's own picture, as its row holds it: the photo's content as base64 text in the message's file.
ConversationsByUUID ownPictureRow(const std::string& tempChatId, const SharedText& base64) {
    ConversationsByUUID row;
    row.tempChatId = tempChatId;
    row.type = "file";
    row.isFromWidget = true;
    row.files = std::vector<FileDataModel>{
        FileDataModel{.url = base64, .type = std::string("image/jpeg"), .isLocalFile = true}};
    return row;
}

// Pictures in bursts, in the cells of a table that moves them.

// Counts the widget's lines saying a picture could not be loaded.
class FailureLines final : public LogSink {
  public:
    void write(std::string_view line) override {
        if (line.starts_with("A picture could not be loaded")) ++count;
    }
    std::atomic<std::size_t> count{0};
};

constexpr std::size_t cellsOnScreen = 8;
constexpr std::size_t rowsABurst = 5;
constexpr double burstInterval = 0.300;
constexpr std::size_t scrollStep = 4;
constexpr double burstRoundSeconds = 600.0;

// A chat screen's picture cells, as the table reuses them: each asks for its row's picture at the cell's
// size while the screen is open.
class PictureScreen {
  public:
    PictureScreen() : open_(std::make_shared<bool>(true)) {
        for (std::size_t cell = 0; cell < cellsOnScreen; ++cell) {
            cells_.push_back(std::make_shared<ImageView>());
            cells_.back()->setFrame(Rect{0, 0, 210, 160});
        }
    }
    ~PictureScreen() { *open_ = false; }
    PictureScreen(const PictureScreen&) = delete;
    PictureScreen& operator=(const PictureScreen&) = delete;

    // A reload or a scroll: the rows from `first` on drawn in the cells.
    void draw(const std::vector<std::string>& rows, std::size_t first) {
        for (std::size_t cell = 0; cell < cells_.size(); ++cell) {
            if (first + cell >= rows.size()) continue;
            setImage(*cells_[cell], rows[first + cell], nullptr, Cache::cellPixels(),
                     [open = open_] { return *open; });
        }
    }

  private:
    std::shared_ptr<bool> open_;
    std::vector<std::shared_ptr<ImageView>> cells_;
};

// Drawn, or known to have failed.
bool settled(const std::string& address) {
    return Cache::picture(address, Cache::cellPixels()) != nullptr || Cache::hasFailed(address);
}

struct BurstFigures {
    bool finished = false;
    std::size_t leastFetches = 0, mostFetches = 0, failureLines = 0;
    long long peak = -1;
    // Resident over the start once the screen, its decodes and the caches are gone; none when it could not
    // be read.
    std::optional<long long> residue;
    double seconds = 0;
    std::vector<double> loaded;
};

BurstFigures picturesInBursts(chatserver::ChatServer& server, MainLoop& loop,
                              const std::vector<const std::vector<std::uint8_t>*>& pictures) {
    Cache::shared().removeAllObjects();
    std::vector<std::string> names, addresses;
    for (const auto* bytes : pictures) {
        auto stored = server.state().storeFiles({{*bytes, "image/jpeg", "picture.jpg"}});
        if (!stored) return {};
        names.push_back(stored->front().storedName);
        addresses.push_back(server.state().fileUrl(names.back()));
    }
    auto failures = std::make_shared<FailureLines>();
    auto quiet = Log::setSink(failures);
    BurstFigures figures;
    // Memory the earlier rounds freed goes back first, so that the round is not measured as reusing it.
    ::malloc_trim(0);
    if (!resetPeakResident()) return {};
    const long long start = statusBytes("VmRSS");
    const double startTime = loop.clock().uptime();

    enum class Phase { arriving, scrollingAway, scrollingBack, paging, done };
    Phase phase = Phase::arriving;
    std::vector<std::string> rows; // the newest first
    std::size_t first = 0;
    auto screen = std::make_unique<PictureScreen>();
    double nextDraw = startTime, nextBurst = startTime;
    {
        LatenessProbe probe(loop, figures.loaded, [&] {
            const double now = loop.clock().uptime();
            if (now < nextDraw) return;
            nextDraw += redrawInterval;
            const std::size_t bottom = rows.size() > cellsOnScreen ? rows.size() - cellsOnScreen : 0;
            switch (phase) {
            case Phase::arriving:
                if (now >= nextBurst) {
                    nextBurst += burstInterval;
                    for (std::size_t row = 0; row < rowsABurst && rows.size() < addresses.size(); ++row)
                        rows.insert(rows.begin(), addresses[rows.size()]);
                }
                if (rows.size() == addresses.size()) phase = Phase::scrollingAway;
                break;
            case Phase::scrollingAway:
                first = std::min(first + scrollStep, bottom);
                if (first == bottom) phase = Phase::scrollingBack;
                break;
            case Phase::scrollingBack:
                first = first > scrollStep ? first - scrollStep : 0;
                if (first == 0) {
                    // Closed and opened again.
                    screen.reset();
                    screen = std::make_unique<PictureScreen>();
                    phase = Phase::paging;
                }
                break;
            case Phase::paging: {
                // Each page until its pictures are drawn, or known to have failed.
                bool pageSettled = true;
                for (std::size_t row = first; row < std::min(first + cellsOnScreen, rows.size()); ++row)
                    pageSettled = pageSettled && settled(rows[row]);
                if (pageSettled) {
                    if (first == bottom) {
                        phase = Phase::done;
                        return;
                    }
                    first = std::min(first + cellsOnScreen, bottom);
                }
                break;
            }
            case Phase::done:
                return;
            }
            screen->draw(rows, first);
        });
        figures.finished = loop.runUntil([&] { return phase == Phase::done; }, burstRoundSeconds);
    }
    screen.reset();
    figures.peak = statusBytes("VmHWM") - start;
    figures.seconds = loop.clock().uptime() - startTime;
    // Lines from decodes still finishing are counted too.
    loop.runUntil([] { return false; }, 0.2);
    if (loop.runUntil([] { return Cache::picturesLoading() == 0; }, burstRoundSeconds)) {
        Cache::shared().removeAllObjects();
        figures.residue = statusBytes("VmRSS") - start;
    }
    Log::setSink(quiet);
    figures.failureLines = failures->count;
    figures.leastFetches = names.empty() ? 0 : server.fileFetches(names.front());
    for (const auto& name : names) {
        figures.leastFetches = std::min(figures.leastFetches, server.fileFetches(name));
        figures.mostFetches = std::max(figures.mostFetches, server.fileFetches(name));
    }
    return figures;
}

// The peak resident memory over the start while one new picture is drawn in one cell.
long long peakAlone(chatserver::ChatServer& server, MainLoop& loop, const std::vector<std::uint8_t>& bytes) {
    Cache::shared().removeAllObjects();
    auto stored = server.state().storeFiles({{bytes, "image/jpeg", "picture.jpg"}});
    if (!stored) return -1;
    const std::string address = server.state().fileUrl(stored->front().storedName);
    if (!resetPeakResident()) return -1;
    const long long start = statusBytes("VmRSS");
    PictureScreen screen;
    screen.draw({address}, 0);
    if (!loop.runUntil([&] { return settled(address); }, memoryStepSeconds)) return -1;
    return statusBytes("VmHWM") - start;
}

bool reportBursts(const char* what, const BurstFigures& figures, std::size_t broken,
                  const std::vector<double>& idle) {
    const double slack = percentileMs(figures.loaded, 99) - percentileMs(idle, 99);
    const bool fetchedOnce = figures.leastFetches == 1 && figures.mostFetches == 1;
    const bool saidOnce = figures.failureLines == broken;
    std::printf("%s: %s after %.1f s; fetches per address %zu-%zu; %zu failure line(s) for %zu broken; "
                "peak %.1f MiB\n",
                what, figures.finished ? "every row drawn" : "NOT every row drawn", figures.seconds,
                figures.leastFetches, figures.mostFetches, figures.failureLines, broken, mib(figures.peak));
    printLateness("  idle  ", idle);
    printLateness("  loaded", figures.loaded);
    std::printf(
        "  goals: each address fetched once %s, each broken picture said once %s, p99 within %.0f ms of "
        "idle (%+.2f ms) %s\n",
        fetchedOnce ? "met" : "MISSED", saidOnce ? "met" : "MISSED", lateGoalMs, slack,
        slack <= lateGoalMs ? "met" : "MISSED");
    const bool worstMet = printWorstWait(idle, figures.loaded);
    return figures.finished && fetchedOnce && saidOnce && slack <= lateGoalMs && worstMet;
}

// 41 pictures, 40 broken; then 49 of mixed sizes, against the largest of them alone.
bool burstRounds(chatserver::ChatServer& server, MainLoop& loop) {
    bool met = true;
    std::vector<double> idle;
    {
        LatenessProbe probe(loop, idle);
        loop.runUntil([] { return false; }, 1.0);
    }
    {
        std::vector<std::vector<std::uint8_t>> broken;
        for (int picture = 0; picture < 40; ++picture) {
            // A PNG's signature, then no header that can be read.
            std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
            const std::string rest = "no header here " + std::to_string(picture);
            bytes.insert(bytes.end(), rest.begin(), rest.end());
            broken.push_back(std::move(bytes));
        }
        const auto good = photoJpeg(1600, 1200, false);
        std::vector<const std::vector<std::uint8_t>*> pictures;
        for (std::size_t picture = 0; picture < broken.size(); ++picture) {
            pictures.push_back(&broken[picture]);
            if (picture == broken.size() / 2) pictures.push_back(&good);
        }
        met = reportBursts("41 pictures in bursts, 40 broken", picturesInBursts(server, loop, pictures),
                           broken.size(), idle) &&
              met;
    }
    {
        // Mixed sizes: the largest a phone's progressive photo, past the decode budget; the next one just
        // under it, so that small ones may decode beside it.
        constexpr int grain = 12;
        const std::vector<std::vector<std::uint8_t>> kinds = {
            photoJpeg(4096, 4096, true, grain),     photoJpeg(3400, 3400, true, grain),
            photoJpeg(4032, 3024, false, grain),    photoJpeg(2048, 2048, true, grain),
            chatserver::hugePicturePng(1600, 1200), photoJpeg(1024, 768, false, grain),
            photoJpeg(640, 480, true, grain)};
        std::printf("mixed sizes: the largest %zu bytes as a file, the next %zu\n", kinds[0].size(),
                    kinds[1].size());
        const long long alone = peakAlone(server, loop, kinds.front());
        std::vector<const std::vector<std::uint8_t>*> pictures;
        for (int picture = 0; picture < 49; ++picture)
            pictures.push_back(&kinds[static_cast<std::size_t>(picture) % kinds.size()]);
        const auto figures = picturesInBursts(server, loop, pictures);
        met = reportBursts("49 pictures of mixed sizes in bursts", figures, 0, idle) && met;
        const double ratio = alone > 0 ? static_cast<double>(figures.peak) / static_cast<double>(alone) : 0;
        const bool peakMet = alone > 0 && figures.peak >= 0 && ratio <= 2.0;
        std::printf("  peak %.1f MiB against %.1f MiB for the largest alone (%.2fx): at most 2x %s\n",
                    mib(figures.peak), mib(alone), ratio, peakMet ? "met" : "MISSED");
        const long long residue = figures.residue.value_or(alone);
        const bool residueMet = alone > 0 && figures.residue && 12 * residue <= alone;
        std::printf("  resident afterwards %.1f MiB over the start (%.2fx the largest alone): at most 1/12 %s\n",
                    mib(residue), alone > 0 ? static_cast<double>(residue) / alone : 0.0,
                    residueMet ? "met" : "MISSED");
        met = met && peakMet && residueMet;
    }
    return met;
}

// Hears the picker's hand-over and the preview's Send, as the chat screen does: the entries go to the
// preview.
struct PickedPhotos : ImagePickerDelegate, SendUpdateSelectedFiles {
    void didSelectImages(const std::vector<std::shared_ptr<const Image>>&,
                         const std::vector<FileDataClass>& entries,
                         const std::vector<UploadFilesDataModel>&) override {
        picked = entries;
        handedOver = true;
    }
    void setUpdatedSelectedFiles(const std::vector<FileDataClass>& files) override { sent = files; }
    bool handedOver = false;
    std::vector<FileDataClass> picked;
    std::optional<std::vector<FileDataClass>> sent;
};

// The customer picks five 4032 x 3024 photos, previews each page and sends them. True when the goals are met.
bool customerPicksFivePhotos(MainLoop& loop) {
    constexpr int photoCount = 5;
    constexpr std::uint32_t width = 4032, height = 3024;
    constexpr double roundLimitSeconds = 300.0;
    const auto folder =
        std::filesystem::temp_directory_path() / ("chat-picture-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> files;
    for (int photo = 0; photo < photoCount; ++photo) {
        const auto jpeg = photoJpeg(width, height, false, 0, static_cast<std::uint8_t>(photo * 40));
        files.push_back(folder / ("IMG_" + std::to_string(photo) + ".jpg"));
        std::ofstream(files.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    }

    // One photo's decode alone, the measure of the round. Memory the earlier rounds freed goes back first, so
    // that neither this nor the round is measured as reusing it.
    long long onePeak = -1;
    {
        std::ifstream file(files.front(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ::malloc_trim(0);
        if (!resetPeakResident()) return false;
        const long long start = statusBytes("VmRSS");
        auto decoded = Image::decode(bytes);
        onePeak = decoded ? statusBytes("VmHWM") - start : -1;
    }

    std::vector<double> idle;
    {
        LatenessProbe probe(loop, idle);
        loop.runUntil([] { return false; }, 1.0);
    }

    Cache::shared().removeAllObjects();
    auto window = std::make_shared<Window>(Screen::main().bounds());
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto delegate = std::make_shared<PickedPhotos>();
    auto picker = std::make_shared<ImagePicker>(root, delegate);
    std::shared_ptr<SelectedFilePreview> preview;
    int page = 0;
    bool tappedSend = false;

    std::vector<double> loaded;
    ::malloc_trim(0);
    if (!resetPeakResident()) return false;
    const long long start = statusBytes("VmRSS");
    const double startTime = loop.clock().uptime();
    bool done = false;
    {
        // The photo picker's answer: five files, loaded as the picker loads them.
        auto photoPicker = std::make_shared<PhotoPickerViewController>(
            PhotoPickerConfiguration{.selectionLimit = ImagePicker::selectionLimit});
        std::vector<PhotoPickerResult> results;
        for (const auto& file : files)
            results.push_back({std::make_shared<FileItemProvider>(file), std::nullopt});
        LatenessProbe probe(loop, loaded, [&] {
            if (!delegate->handedOver || tappedSend) return;
            if (!preview) {
                auto scene = mainChatScene<SelectedFilePreview>(SelectedFilePreview::sceneIdentifier);
                if (!scene) return;
                preview = *scene;
                preview->filesNames = delegate->picked;
                preview->delegate = delegate;
                root->present(preview, true);
                return;
            }
            auto pager = preview->multiImageCV.lock();
            auto cell = pager ? std::dynamic_pointer_cast<MultiImageCVCell>(
                                    pager->cellForItem(IndexPath::forItem(page)))
                              : nullptr;
            if (!cell || !cell->imagePreview.lock()->image()) return;
            if (++page < photoCount) return pager->userScrolls({page * (pager->frame().width() + 10), 0});
            preview->btnSend(*preview);
            tappedSend = true;
        });
        picker->picker(*photoPicker, std::move(results));
        done = loop.runUntil([&] { return delegate->sent.has_value(); }, roundLimitSeconds);
    }
    const long long peak = statusBytes("VmHWM") - start;
    const double seconds = loop.clock().uptime() - startTime;
    loop.runUntil([] { return false; }, 1.0); // the preview's dismissal
    std::filesystem::remove_all(folder);
    if (!done || onePeak <= 0) {
        std::fprintf(stderr, "own photos: %s\n",
                     done ? "one photo's peak could not be read"
                          : "the photos were not picked, previewed and sent");
        return false;
    }
    const std::size_t sent = delegate->sent->size();
    const double ratio = static_cast<double>(peak) / static_cast<double>(onePeak);
    const double slack = percentileMs(loaded, 99) - percentileMs(idle, 99);
    const bool met = sent == photoCount && ratio <= 2.0 && slack <= lateGoalMs;
    std::printf(
        "the customer's own %d photos of %u x %u: one photo's decode %.1f MiB, picked, previewed and %zu "
        "sent at a peak of %.1f MiB (%.2fx) in %.1f s\n",
        photoCount, width, height, mib(onePeak), sent, mib(peak), ratio, seconds);
    printLateness("  idle  ", idle);
    printLateness("  loaded", loaded);
    std::printf(
        "  goals: all sent %s, at most 2x one photo's decode %s, p99 within %.0f ms of idle (%+.2f ms) %s\n",
        sent == photoCount ? "met" : "MISSED", ratio <= 2.0 ? "met" : "MISSED", lateGoalMs, slack,
        slack <= lateGoalMs ? "met" : "MISSED");
    return printWorstWait(idle, loaded) && met;
}

} // namespace

int main(int argc, char** argv) {
    const bool burstsOnly = argc > 1 && std::string_view(argv[1]) == "bursts";
    const int rounds = burstsOnly ? 0 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    quietConsoleAndMemoryDefaults();
    // A documents directory of its own, as a host has: downloaded pictures' bytes are kept there.
    const auto documents =
        std::filesystem::temp_directory_path() / ("chat_picture_bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(documents);
    FileManager::defaultManager().setDocumentsRoot(documents);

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
    const auto finish = [&](bool met) {
        server.stop();
        std::error_code ignored;
        std::filesystem::remove_all(documents, ignored);
        std::printf("chat_picture_bench: %s\n", met ? "all goals met" : "goals missed");
        return met ? 0 : 1;
    };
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
        const bool met = fetches == 1 && covers && noLarger && slack <= lateGoalMs;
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
        allMet = printWorstWait(idle, loaded) && allMet;
    }

    if (burstsOnly) return finish(burstRounds(server, loop));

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

    // Phone photos in cells, the agent's and the customer's own.
    struct Photos {
        const char* what;
        std::uint32_t width, height;
        bool progressive;
    };
    constexpr int photosOnScreen = 16;
    constexpr int leastRedraws = 100;
    constexpr double photoStepSeconds = 300.0;
    int ownKeys = 0;
    // The chat table, whose picture cells show the customer's own photos.
    auto table = std::make_shared<TableView>(Rect{0, 0, 375, 3000});
    if (!registerMessageCells(*table)) {
        std::fprintf(stderr, "photos: the message cells could not be registered\n");
        return 1;
    }
    for (const Photos& photos : {Photos{"progressive 4096 x 4096", 4096, 4096, true},
                                 Photos{"baseline 4032 x 3024", 4032, 3024, false}}) {
        const auto jpeg = photoJpeg(photos.width, photos.height, photos.progressive);
        const std::string base64 = Base64::encode(std::span<const std::uint8_t>(jpeg));
        std::printf("%s JPEG: %zu bytes as a file, %.1f MB decoded, %.1f MB to decode\n", photos.what,
                    jpeg.size(), double(photos.width) * photos.height * 4 / 1e6,
                    double(Image::decodeBytesNeeded(jpeg).value_or(0)) / 1e6);
        for (const bool own : {false, true}) {
            struct PhotoStep {
                long long peak = -1;
                std::size_t mostFetches = 0;
                std::vector<double> loaded;
                double seconds = 0;
            };
            auto photoStep = [&](int count) -> PhotoStep {
                Cache::shared().removeAllObjects();
                std::vector<std::string> names, sources;
                // The customer's own photos are rows, each holding its content, shown by the picture cells
                // the chat table fills on every redraw.
                std::vector<ConversationsByUUID> rows;
                std::vector<std::shared_ptr<ConversationCellImageLoginUser>> cells;
                for (int photo = 0; photo < count; ++photo) {
                    if (own) {
                        rows.push_back(
                            ownPictureRow("own-photo-" + std::to_string(++ownKeys), SharedText(base64)));
                        cells.push_back(
                            table
                                ->dequeueReusableCellAs<ConversationCellImageLoginUser>(
                                    ConversationCellImageLoginUser::reuseIdentifier, IndexPath{photo, 0})
                                .value());
                        continue;
                    }
                    auto stored = server.state().storeFiles({{jpeg, "image/jpeg", "photo.jpg"}});
                    if (!stored) return {};
                    names.push_back(stored->front().storedName);
                    sources.push_back(server.state().fileUrl(names.back()));
                }
                std::vector<std::shared_ptr<ImageView>> views;
                for (int photo = 0; photo < count; ++photo) {
                    views.push_back(own ? cells[photo]->ivImage.lock() : std::make_shared<ImageView>());
                    if (!own) views.back()->setFrame(Rect{0, 0, cellWidth, cellHeight});
                }
                PhotoStep step;
                if (!resetPeakResident()) return {};
                const long long start = statusBytes("VmRSS");
                const double startTime = loop.clock().uptime();
                int redraws = 0;
                double nextRedraw = startTime;
                auto allShown = [&] {
                    return std::ranges::all_of(views,
                                               [](const auto& view) { return view->image() != nullptr; });
                };
                {
                    LatenessProbe probe(loop, step.loaded, [&] {
                        if (loop.clock().uptime() < nextRedraw) return;
                        for (int photo = 0; photo < count; ++photo) {
                            if (own)
                                cells[photo]->fill(rows[photo]);
                            else
                                setImage(*views[photo], sources[photo], nullptr, Cache::cellPixels());
                        }
                        ++redraws;
                        nextRedraw += redrawInterval;
                    });
                    if (!loop.runUntil([&] { return redraws >= leastRedraws && allShown(); },
                                       photoStepSeconds))
                        return {};
                }
                step.peak = statusBytes("VmHWM") - start;
                step.seconds = loop.clock().uptime() - startTime;
                for (const auto& name : names)
                    step.mostFetches = std::max(step.mostFetches, server.fileFetches(name));
                return step;
            };
            std::vector<double> idle;
            {
                LatenessProbe probe(loop, idle);
                loop.runUntil([] { return false; }, 1.0);
            }
            const auto one = photoStep(1);
            const auto screenful = photoStep(photosOnScreen);
            if (one.peak <= 0 || screenful.peak < 0) {
                std::fprintf(stderr, "photos: the pictures were not shown, or the peak could not be read\n");
                return 1;
            }
            const double ratio = static_cast<double>(screenful.peak) / static_cast<double>(one.peak);
            const double slack = percentileMs(screenful.loaded, 99) - percentileMs(idle, 99);
            const bool fetchedOnce = own || screenful.mostFetches == 1;
            const bool met = ratio <= 2.0 && fetchedOnce && slack <= lateGoalMs;
            allMet = allMet && met;
            std::printf(
                "%s, %s: peak 1 picture %.1f MiB, %d pictures %.1f MiB (%.2fx), all shown after %.1f s\n",
                photos.what, own ? "the customer's own" : "the agent's", mib(one.peak), photosOnScreen,
                mib(screenful.peak), ratio, screenful.seconds);
            if (!own)
                std::printf("  at most %zu fetch(es) per address over %d+ redraws\n", screenful.mostFetches,
                            leastRedraws);
            printLateness("  idle  ", idle);
            printLateness("  loaded", screenful.loaded);
            std::printf(
                "  goals: at most 2x one picture %s, one fetch per address %s, p99 within %.0f ms of idle "
                "(%+.2f ms) %s\n",
                ratio <= 2.0 ? "met" : "MISSED", fetchedOnce ? "met" : "MISSED", lateGoalMs, slack,
                slack <= lateGoalMs ? "met" : "MISSED");
            allMet = printWorstWait(idle, screenful.loaded) && allMet;
        }
    }

    allMet = burstRounds(server, loop) && allMet;
    allMet = customerPicksFivePhotos(loop) && allMet;
    return finish(allMet);
}
