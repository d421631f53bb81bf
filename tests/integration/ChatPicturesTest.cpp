// A picture from the local chat server (in this process, on a free loopback port) that decodes larger than
// the picture cache: the chat screen's cell shows it decoded on a worker (the worker queue is drained by
// hand here) and downscaled to what the cell shows, and it is fetched once however often the table redraws,
// the cache evicts its pictures or the screen opens again. Pictures a cell shows, the agent's and the
// customer's own, are kept at the cell's size; decodes in flight are bounded by the memory they need (a small
// budget here), and a decode nobody waits for any more gives up its turn.

#include "chat/ChatScreenFixture.h"

#include "ChatServer.h"
#include "HugePicture.h"

#include "cells/ConversationCellImageLoginUser.h"
#include "cells/ConversationCellImageNoLoginUser.h"
#include "chat/ChatInterfaceFiles.h"
#include "client/Cache.h"
#include "client/DecodeBudget.h"
#include "client/ImageViewLoading.h"
#include "client/PictureFiles.h"
#include "composer/MultiImageCVCell.h"
#include "composer/SelectedFilePreview.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/CameraAuthorization.h"
#include "platform/media/GeneratedImages.h"
#include "platform/media/Image.h"
#include "platform/media/ItemProvider.h"
#include "platform/media/JpegCodec.h"
#include "platform/runloop/Executor.h"
#include "platform/runloop/ManualExecutor.h"
#include "platform/runloop/ScopedManualExecutor.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/FakePickerBackend.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/Screen.h"
#include "platform/net/CurlTransport.h"
#include "support/GatedTransport.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScopedFileSizeLimit.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zorvane::testing {
namespace {

constexpr double socketWait = 10.0; // real seconds

class ChatPicturesTest : public ChatScreenTest {
  protected:
    ChatPicturesTest() : ChatScreenTest(TestEnvironment::Options{.manualWorkers = true}) {}

    void SetUp() override {
        ChatScreenTest::SetUp();
        loadingBefore = Cache::picturesLoading();
        const auto bound = server.start(0);
        ASSERT_TRUE(bound.ok()) << bound.error().description();
    }
    void TearDown() override {
        ChatScreenTest::TearDown();
        finishPictureWork();
        server.stop();
        DecodeBudget::shared().setBudgetBytes(DecodeBudget::defaultBudgetBytes);
    }

    // The picture work a case leaves (a case that failed half-way leaves decodes queued or running) is done,
    // or given up once nobody wants it, here: none of it runs on into the next case's fixture.
    void finishPictureWork() {
        auto& budget = DecodeBudget::shared();
        const bool finished = env.loop().runUntil(
            [&] {
                env.workers().runAll();
                budget.startWaiting();
                return Cache::picturesLoading() <= loadingBefore && budget.waitingCount() == 0 &&
                       budget.runningCount() == 0 && env.workers().pendingCount() == 0;
            },
            socketWait);
        EXPECT_TRUE(finished) << Cache::picturesLoading() << " pictures loading, " << budget.waitingCount()
                              << " decodes waiting, " << budget.runningCount() << " running";
    }

    // The picture the first row's cell draws (the agent's or the customer's own), or none.
    std::shared_ptr<ImageView> drawnPicture() {
        auto table = screen->chatTableView.lock();
        auto cell = table->cellForRow(IndexPath(0, 0));
        if (auto agents = std::dynamic_pointer_cast<ConversationCellImageNoLoginUser>(cell))
            return agents->ivImageView.lock();
        if (auto own = std::dynamic_pointer_cast<ConversationCellImageLoginUser>(cell))
            return own->ivImage.lock();
        return nullptr;
    }

    // A picture on the server: its address and stored name.
    std::pair<std::string, std::string> stored(const std::vector<std::uint8_t>& bytes) {
        auto kept = server.state().storeFiles({{bytes, "image/png", "picture.png"}});
        EXPECT_TRUE(kept.ok());
        if (!kept.ok()) return {};
        return {server.state().fileUrl(kept->front().storedName), kept->front().storedName};
    }

    // Fetched whole, as a host's image view asks, into `wholeArrived`.
    void fetchWhole(const std::string& url) {
        Cache::fetch(
            url, [this, url](std::shared_ptr<const Image> image) { wholeArrived[url] = std::move(image); });
    }

    std::map<std::string, std::shared_ptr<const Image>> wholeArrived;
    // Asked for whole, each once, until every one has come (or failed, with none).
    bool allFetchedWhole(const std::vector<std::pair<std::string, std::string>>& pictures) {
        wholeArrived.clear();
        for (const auto& [url, name] : pictures) fetchWhole(url);
        return env.loop().runUntil(
            [&] {
                env.workers().runAll();
                return wholeArrived.size() == pictures.size();
            },
            socketWait);
    }
    // Where the pictures of whoever the widget is for now are kept.
    std::filesystem::path picturesFolder() {
        return *ownWidgetFolder(FileManager::defaultManager(), cachesFolderName) / "Pictures";
    }
    std::vector<std::string> keptNames() {
        std::vector<std::string> names;
        std::error_code error;
        for (std::filesystem::directory_iterator it(picturesFolder(), error), end; !error && it != end;
             it.increment(error))
            names.push_back(it->path().filename().string());
        std::ranges::sort(names);
        return names;
    }
    static std::vector<std::string> namesOf(const std::vector<std::pair<std::string, std::string>>& pictures) {
        std::vector<std::string> names;
        for (const auto& [url, name] : pictures) names.push_back(sha256Hex(url));
        std::ranges::sort(names);
        return names;
    }
    bool drawsSpinner(const ImageView& view) { return !view.subviews().empty(); }

    // The first row's picture as a person sees it come: a spinner while it waits for a worker to decode it
    // (the loop stays free meanwhile), then the picture. None when it never comes.
    std::shared_ptr<const Image> pictureDecodedOnAWorker() {
        if (!env.loop().runUntil([&] { return env.workers().pendingCount() > 0; }, socketWait))
            return nullptr;
        auto view = drawnPicture();
        if (!view) return nullptr;
        EXPECT_TRUE(drawsSpinner(*view));
        EXPECT_FALSE(view->image());
        env.workers().runAll();
        if (!env.loop().runUntil([&] { return view->image() != nullptr; }, socketWait)) return nullptr;
        EXPECT_FALSE(drawsSpinner(*view));
        return view->image();
    }

    // Downscaled to cover the cell's picture in pixels (210 x 160 points on this screen), no larger.
    static void expectCoversTheCell(const Image& shown) {
        const auto cell = Cache::cellPixels();
        EXPECT_GE(shown.pixelWidth(), cell.width);
        EXPECT_GE(shown.pixelHeight(), cell.height);
        EXPECT_TRUE(shown.pixelWidth() <= cell.width + 1 || shown.pixelHeight() <= cell.height + 1)
            << shown.pixelWidth() << " x " << shown.pixelHeight();
    }

    // The agent's picture at an address, or the customer's own with its content as base64 text.
    void showPicture(const std::string& url, bool own = false) {
        ConversationsByUUID row;
        row.id = 7;
        row.type = "file";
        row.timestamp = "2024-03-05T14:07:09";
        row.isFromWidget = own;
        row.content = "huge.png";
        row.files = std::vector<FileDataModel>{{.url = url,
                                                .type = "png",
                                                .documentName = "huge.png",
                                                .isLocalFile = own ? std::optional(true) : std::nullopt}};
        screen->conversationArrayList.assign({row});
        screen->chatTableView.lock()->reloadData();
        env.runUntilIdle();
    }

    chatserver::ChatServer server;
    std::size_t loadingBefore = 0; // what an earlier case left, reported there
};

TEST_F(ChatPicturesTest, APictureLargerThanTheCacheIsDecodedOnAWorkerKeptDownscaledAndFetchedOnce) {
    // 4,200 x 4,100 pixels: about 69 MB decoded, past the cache's 64 MiB; a few kilobytes as a file.
    constexpr std::uint32_t width = 4200, height = 4100;
    ASSERT_GT(std::size_t{width} * height * 4, Cache::defaultCapacityBytes);
    auto stored = server.state().storeFiles({{chatserver::hugePicturePng(width, height), "image/png", "huge.png"}});
    ASSERT_TRUE(stored.ok());
    const std::string name = stored->front().storedName;
    const std::string url = server.state().fileUrl(name);
    open();
    showPicture(url);

    const auto shown = pictureDecodedOnAWorker();
    ASSERT_TRUE(shown);
    EXPECT_EQ(server.fileFetches(name), 1u);
    expectCoversTheCell(*shown);
    EXPECT_NEAR(static_cast<double>(shown->pixelWidth()) / shown->pixelHeight(), double(width) / height, 0.01);
    // The two colours of the picture's bands are still there, averaged only at their edges.
    const auto& pixels = shown->pixels();
    EXPECT_EQ(pixels[0], 0x2E);
    EXPECT_EQ(pixels[3], 0xFF);

    // Redraws, pictures that push everything out of the cache, and the screen opened again: no new fetch,
    // and the picture is drawn at once.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (int filler = 0; filler < 4; ++filler) {
            const std::uint32_t side = 2400; // 23 MB each: four of them fill the cache
            Cache::shared().setObject(Image::make(side, side, Bytes(std::size_t{side} * side * 4, 0x40)),
                                      "filler-" + std::to_string(round) + "-" + std::to_string(filler));
        }
        if (round == 2) {
            screen->close();
            screen.reset();
            open();
        }
        showPicture(url);
        env.workers().runAll();
        auto redrawn = drawnPicture();
        ASSERT_TRUE(redrawn);
        EXPECT_EQ(redrawn->image(), shown);
        EXPECT_FALSE(drawsSpinner(*redrawn));
    }
    env.loop().runUntil([] { return false; }, 0.05); // a fetch would have reached the server by now
    EXPECT_EQ(server.fileFetches(name), 1u);
}

TEST_F(ChatPicturesTest, PicturesLargerThanTheCacheDecodeOneAtATimeWhileSmallOnesDoNotWait) {
    // Two pictures of about 69 MB decoded each; one small one.
    std::map<std::string, std::string> huge; // address -> stored name
    for (int picture = 0; picture < 2; ++picture) {
        auto stored =
            server.state().storeFiles({{chatserver::hugePicturePng(4200, 4100), "image/png", "huge.png"}});
        ASSERT_TRUE(stored.ok());
        huge[server.state().fileUrl(stored->front().storedName)] = stored->front().storedName;
    }
    auto small =
        server.state().storeFiles({{chatserver::hugePicturePng(300, 200), "image/png", "small.png"}});
    ASSERT_TRUE(small.ok());
    const std::string smallUrl = server.state().fileUrl(small->front().storedName);

    std::map<std::string, std::shared_ptr<const Image>> arrived;
    auto fetch = [&](const std::string& url) {
        Cache::fetch(
            url, [&arrived, url](std::shared_ptr<const Image> image) { arrived[url] = std::move(image); });
    };
    // A decode whose job is dropped unrun (its worker queue goes away) gives its turn back and answers its
    // asker without a picture; asked again, the picture comes, decoded from the bytes its fetch kept.
    auto dropped = server.state().storeFiles({{chatserver::hugePicturePng(4200, 4100), "image/png", "huge.png"}});
    ASSERT_TRUE(dropped.ok());
    const std::string droppedUrl = server.state().fileUrl(dropped->front().storedName);
    {
        ScopedManualExecutor goes;
        fetch(droppedUrl);
        ASSERT_TRUE(env.loop().runUntil([&] { return goes.pendingCount() == 1; }, socketWait));
    }
    env.runUntilIdle();
    ASSERT_TRUE(arrived.contains(droppedUrl));
    EXPECT_FALSE(arrived.at(droppedUrl));
    arrived.clear();
    fetch(droppedUrl);
    ASSERT_TRUE(env.loop().runUntil([&] { return env.workers().pendingCount() == 1; }, socketWait));
    env.workers().runAll();
    ASSERT_TRUE(env.loop().runUntil([&] { return arrived.contains(droppedUrl); }, socketWait));
    EXPECT_TRUE(arrived.at(droppedUrl));
    EXPECT_EQ(server.fileFetches(dropped->front().storedName), 1u);
    arrived.clear();
    env.runUntilIdle();

    for (const auto& [url, name] : huge)
        fetch(url);
    // Both have their bytes; one decodes, the other waits for it.
    ASSERT_TRUE(env.loop().runUntil([] { return Cache::picturesAwaitingDecode() == 1; }, socketWait));
    EXPECT_EQ(env.workers().pendingCount(), 1u);
    // A small picture is decoded at once beside it.
    fetch(smallUrl);
    ASSERT_TRUE(env.loop().runUntil([&] { return env.workers().pendingCount() == 2; }, socketWait));
    EXPECT_EQ(Cache::picturesAwaitingDecode(), 1u);

    // A decode done lets the next one start, and only then.
    for (std::size_t waiting = 1;; --waiting) {
        SCOPED_TRACE(waiting);
        env.workers().runAll();
        const std::size_t done = arrived.size();
        ASSERT_TRUE(env.loop().runUntil([&] { return arrived.size() > done; }, socketWait));
        env.runUntilIdle();
        EXPECT_EQ(Cache::picturesAwaitingDecode(), waiting > 0 ? waiting - 1 : 0);
        EXPECT_EQ(env.workers().pendingCount(), waiting > 0 ? 1u : 0u);
        if (waiting == 0) break;
    }
    ASSERT_EQ(arrived.size(), 3u);
    for (const auto& [url, image] : arrived) {
        SCOPED_TRACE(url);
        ASSERT_TRUE(image);
        if (url == smallUrl) {
            EXPECT_EQ(image->pixelWidth(), 300u);
        } else {
            EXPECT_LT(image->pixelWidth(), 4200u) << "kept downscaled";
            EXPECT_EQ(server.fileFetches(huge.at(url)), 1u);
        }
    }
}

TEST_F(ChatPicturesTest, APictureACellShowsIsKeptAtTheCellsSizeDecodedOffTheMainLoopWhoeverSentIt) {
    constexpr std::uint32_t width = 1600, height = 1200; // larger than the cell, well inside the cache
    const auto png = chatserver::hugePicturePng(width, height);
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "the customer's own" : "the agent's");
        const auto [address, name] = stored(png);
        const std::string url = own ? Base64::encode(std::span<const std::uint8_t>(png)) : address;
        open();
        showPicture(url, own);
        // Nothing decodes on the main loop: the cell waits with its spinner for a worker.
        const auto shown = pictureDecodedOnAWorker();
        ASSERT_TRUE(shown);
        expectCoversTheCell(*shown);
        // The whole picture is not kept for the cell.
        EXPECT_FALSE(Cache::shared().object(address));

        // Redrawn, and the screen opened again twice: drawn at once, nothing decoded or fetched again.
        for (int opening = 0; opening < 3; ++opening) {
            SCOPED_TRACE(opening);
            if (opening > 0) {
                screen->close();
                screen.reset();
                open();
            }
            showPicture(url, own);
            EXPECT_EQ(env.workers().pendingCount(), 0u);
            auto redrawn = drawnPicture();
            ASSERT_TRUE(redrawn);
            EXPECT_EQ(redrawn->image(), shown);
            EXPECT_FALSE(drawsSpinner(*redrawn));
        }
        env.loop().runUntil([] { return false; }, 0.05); // a fetch would have reached the server by now
        EXPECT_EQ(server.fileFetches(name), own ? 0u : 1u);
        screen->close();
        screen.reset();
    }
}

TEST_F(ChatPicturesTest, EightPicturesOnScreenAreFetchedOnceHoweverOftenTheyAreRedrawn) {
    std::vector<std::pair<std::string, std::string>> pictures;
    for (int picture = 0; picture < 8; ++picture)
        pictures.push_back(stored(chatserver::hugePicturePng(900, 700)));
    std::vector<std::shared_ptr<ImageView>> views;
    for (std::size_t picture = 0; picture < pictures.size(); ++picture) {
        views.push_back(std::make_shared<ImageView>());
        views.back()->setFrame(Rect{0, 0, 210, 160});
    }
    // While the first one decodes for its cell, a host's image view asks for it whole: the same download
    // serves both.
    setImage(*views[0], pictures[0].first, nullptr, Cache::cellPixels());
    ASSERT_TRUE(env.loop().runUntil([&] { return env.workers().pendingCount() == 1; }, socketWait));
    auto host = std::make_shared<ImageView>();
    setImage(*host, pictures[0].first, nullptr);
    for (int redraw = 0; redraw < 5; ++redraw) {
        for (std::size_t picture = 0; picture < pictures.size(); ++picture)
            setImage(*views[picture], pictures[picture].first, nullptr, Cache::cellPixels());
        ASSERT_TRUE(env.loop().runUntil(
            [&] {
                env.workers().runAll();
                return std::ranges::all_of(views, [](const auto& view) { return view->image() != nullptr; });
            },
            socketWait));
    }
    ASSERT_TRUE(env.loop().runUntil(
        [&] {
            env.workers().runAll();
            return host->image() != nullptr;
        },
        socketWait));
    EXPECT_EQ(host->image()->pixelWidth(), 900u);
    env.loop().runUntil([] { return false; }, 0.05);
    for (const auto& [url, name] : pictures)
        EXPECT_EQ(server.fileFetches(name), 1u) << url;
}

TEST_F(ChatPicturesTest,
       DecodesInFlightAreBoundedByTheMemoryTheyNeedAndAnUnreadableHeaderCountsAsTheLargest) {
    // Two large pictures need about 700 KB each to decode and a small one about 110 KB: a large and the small
    // one fill the budget exactly, and fit it together; two large ones do not. A picture whose header cannot
    // be read decodes alone. However small, no more decode at once than there are decode threads. A small one
    // may pass one that does not fit yet, but only once, so that small ones coming and going cannot hold it
    // back.
    const auto large = chatserver::hugePicturePng(400, 400);
    const auto smallPng = chatserver::hugePicturePng(100, 100);
    // A decode's turn counts its file too, read whole beside it.
    const auto turnOf = [](const std::vector<std::uint8_t>& file) {
        return *Image::decodeBytesNeeded(file) + file.size();
    };
    DecodeBudget::shared().setBudgetBytes(turnOf(large) + turnOf(smallPng));
    ASSERT_GT(2 * turnOf(large), DecodeBudget::shared().budgetBytes());
    const std::vector<std::uint8_t> unreadable{'n', 'o', 't', ' ', 'a', ' ', 'p',
                                               'i', 'c', 't', 'u', 'r', 'e'};
    const auto first = stored(large), second = stored(large), small = stored(smallPng),
               unknown = stored(unreadable), unknownLater = stored(unreadable);
    static_assert(Executor::decodeThreads == 2, "the steps below fill two decode threads");
    std::vector<std::pair<std::string, std::string>> smaller;
    for (std::uint32_t picture = 0; picture < 7; ++picture)
        smaller.push_back(stored(chatserver::hugePicturePng(60 + 10 * picture, 60)));
    struct Step {
        const char* what;
        std::string fetched; // none: the decodes running finish, or the oldest of them
        std::size_t decoding;
        std::size_t waiting;
        bool oldestFinishes = false;
    };
    const Step steps[] = {
        {"a large picture decodes at once", first.first, 1, 0},
        {"an unreadable header waits behind it", unknown.first, 1, 1},
        {"a small one fills what the large one leaves", small.first, 2, 1},
        {"a second large one does not", second.first, 2, 2},
        {"those done, the unreadable one decodes alone", "", 1, 1},
        {"then the second large one", "", 1, 0},
        {"and nothing is left", "", 0, 0},
        {"a small one decodes", smaller[0].first, 1, 0},
        {"and another beside it", smaller[1].first, 2, 0},
        {"a third, though it fits, waits for a decode thread", smaller[2].first, 2, 1},
        {"those done, it decodes", "", 1, 0},
        {"and then nothing is left", "", 0, 0},
        {"a small one decodes", smaller[3].first, 1, 0},
        {"an unreadable header waits behind it", unknownLater.first, 1, 1},
        {"a small one passes it", smaller[4].first, 2, 1},
        {"the next small one waits", smaller[5].first, 2, 2},
        {"the oldest done, it does not pass the unreadable one", "", 1, 2, true},
        {"nor does one more", smaller[6].first, 1, 3},
        {"the next done, the unreadable one decodes alone", "", 1, 2, true},
        {"that done, the small ones decode", "", 2, 0, true},
        {"and nothing is left at the end", "", 0, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.fetched.empty()) {
            fetchWhole(step.fetched);
        } else {
            const std::size_t before = wholeArrived.size();
            if (step.oldestFinishes)
                env.workers().runNext();
            else
                env.workers().runAll();
            ASSERT_TRUE(env.loop().runUntil([&] { return wholeArrived.size() > before; }, socketWait));
        }
        ASSERT_TRUE(env.loop().runUntil(
            [&] {
                return env.workers().pendingCount() == step.decoding &&
                       Cache::picturesAwaitingDecode() == step.waiting;
            },
            socketWait))
            << env.workers().pendingCount() << " decoding, " << Cache::picturesAwaitingDecode() << " waiting";
    }
    ASSERT_TRUE(env.loop().runUntil([&] { return wholeArrived.size() == 12u; }, socketWait));
    for (const auto& picture : {first, second, small})
        EXPECT_TRUE(wholeArrived.at(picture.first));
    for (const auto& picture : smaller)
        EXPECT_TRUE(wholeArrived.at(picture.first));
    EXPECT_FALSE(wholeArrived.at(unknown.first));
    EXPECT_FALSE(wholeArrived.at(unknownLater.first));
}

TEST_F(ChatPicturesTest, AWaitingDecodeGivesUpItsTurnOnceNoViewNorScreenWaitsForItButNotItsDownload) {
    DecodeBudget::shared().setBudgetBytes(900 * 1024);
    const auto png = chatserver::hugePicturePng(400, 400);
    const std::vector<std::uint8_t> unreadable{'n', 'o', 't', ' ', 'a', ' ', 'p',
                                               'i', 'c', 't', 'u', 'r', 'e'};
    struct Case {
        const char* what;
        std::function<void(std::vector<std::shared_ptr<ImageView>>&)> leave;
        bool decodes;
        bool loggedOut = false; // the picture's bytes went with the customer's other files
        bool broken = false;
    };
    // The cell on screen and a second view wait for the same picture; then they let go of it. Asked again
    // afterwards, it is decoded from the bytes kept when it was fetched, not fetched again; a broken picture
    // fails at that decode, says so once, and is not decoded again.
    const Case cases[] = {
        {"the cell shows another picture, the view still waits",
         [](auto& views) { setImage(*views[0], std::nullopt, nullptr); }, true},
        {"the view went and the cell shows another picture",
         [](auto& views) {
             views[1].reset();
             setImage(*views[0], std::nullopt, nullptr);
         },
         false},
        {"the view went and the screen closed",
         [this](auto& views) {
             views[1].reset();
             screen->close();
         },
         false},
        {"the view went and the customer logged out",
         [](auto& views) {
             views[1].reset();
             CustomUserDefaultChat::sheard().logOutChatUser();
         },
         false, true},
        {"the view went, the row left the table (its cell waits for reuse) and the customer logged out",
         [this](auto& views) {
             views[1].reset();
             screen->conversationArrayList.assign({});
             screen->chatTableView.lock()->reloadData();
             CustomUserDefaultChat::sheard().logOutChatUser();
         },
         false, true},
        {"a broken picture: the view went and the cell shows another picture",
         [](auto& views) {
             views[1].reset();
             setImage(*views[0], std::nullopt, nullptr);
         },
         false, false, true},
    };
    const auto failureLines = [this] {
        const auto lines = env.log().lines();
        return std::ranges::count_if(
            lines, [](const std::string& line) { return line.starts_with("A picture could not be loaded"); });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A large picture decodes; the one asked for next waits behind it.
        const auto blocker = stored(png), waiting = stored(c.broken ? unreadable : png);
        fetchWhole(blocker.first);
        ASSERT_TRUE(env.loop().runUntil([&] { return env.workers().pendingCount() == 1; }, socketWait));
        std::vector<std::shared_ptr<ImageView>> views;
        open();
        showPicture(waiting.first);
        views.push_back(drawnPicture());
        views.push_back(std::make_shared<ImageView>());
        setImage(*views.back(), waiting.first, nullptr, Cache::cellPixels());
        ASSERT_TRUE(env.loop().runUntil([] { return Cache::picturesAwaitingDecode() == 1; }, socketWait));

        c.leave(views);
        env.workers().runAll();
        ASSERT_TRUE(env.loop().runUntil([&] { return wholeArrived.contains(blocker.first); }, socketWait));
        env.runUntilIdle();
        EXPECT_EQ(Cache::picturesAwaitingDecode(), 0u);
        EXPECT_EQ(env.workers().pendingCount(), c.decodes ? 1u : 0u);
        env.workers().runAll();
        env.runUntilIdle();
        if (c.decodes) EXPECT_TRUE(views[1]->image());
        EXPECT_EQ(server.fileFetches(waiting.second), 1u);
        if (screen) screen->close();
        screen.reset();

        // Asked again, twice: the first decodes what was kept (fetched again only after a log-out, which
        // removed it), the second finds the picture, or that it failed, at once.
        for (int ask = 0; ask < 2; ++ask) {
            SCOPED_TRACE(ask);
            auto again = std::make_shared<ImageView>();
            again->setFrame(Rect{0, 0, 210, 160});
            setImage(*again, waiting.first, nullptr, Cache::cellPixels());
            if (ask == 1 || c.decodes) EXPECT_EQ(env.workers().pendingCount(), 0u) << "decoded again";
            ASSERT_TRUE(env.loop().runUntil(
                [&] {
                    env.workers().runAll();
                    return again->image() != nullptr;
                },
                socketWait));
            EXPECT_EQ(again->image() == failedPicture(), c.broken);
            EXPECT_EQ(server.fileFetches(waiting.second), c.loggedOut ? 2u : 1u);
            EXPECT_EQ(failureLines(), c.broken ? 1 : 0);
        }
    }
}

// Pictures that come while the disk is full (no file of the process grows past a few hundred bytes) cannot be
// written on their way in: they go on in memory and are held there, shown, and fetched once however often
// they are redrawn; once a picture could be kept in the folder again, they are written there too.
TEST_F(ChatPicturesTest, PicturesArrivingWhileTheDiskIsFullAreFetchedOnceShownAndKeptOnDiskOnceThereIsRoom) {
    std::vector<std::pair<std::string, std::string>> pictures;
    for (std::uint32_t picture = 0; picture < 4; ++picture)
        pictures.push_back(stored(chatserver::hugePicturePng(900 + picture, 700)));
    const auto afterwards = stored(chatserver::hugePicturePng(640, 480));
    std::vector<std::shared_ptr<ImageView>> views;
    const auto redraw = [&] {
        views.clear();
        for (const auto& [url, name] : pictures) {
            views.push_back(std::make_shared<ImageView>());
            views.back()->setFrame(Rect{0, 0, 210, 160});
            setImage(*views.back(), url, nullptr, Cache::cellPixels());
        }
        return env.loop().runUntil(
            [&] {
                env.workers().runAll();
                return std::ranges::all_of(views, [](const auto& view) { return view->image() != nullptr; });
            },
            socketWait);
    };
    const auto expectShownAndFetchedOnce = [&] {
        for (std::size_t picture = 0; picture < pictures.size(); ++picture) {
            EXPECT_TRUE(views[picture]->image() != failedPicture()) << "[photo not loaded] " << picture;
            EXPECT_EQ(server.fileFetches(pictures[picture].second), 1u) << picture;
        }
    };
    {
        ScopedFileSizeLimit full(256);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(redraw());
            expectShownAndFetchedOnce();
        }
        EXPECT_TRUE(keptNames().empty());
    }
    EXPECT_GT(PictureFiles::shared().memoryBytes(), 0u);
    // Room again: still shown, nothing fetched again.
    ASSERT_TRUE(redraw());
    expectShownAndFetchedOnce();

    // The next picture is kept in the folder, and those held in memory follow it there.
    ASSERT_TRUE(allFetchedWhole({afterwards}));
    ASSERT_TRUE(wholeArrived.at(afterwards.first));
    ASSERT_TRUE(env.loop().runUntil([] { return PictureFiles::shared().memoryBytes() == 0; }, socketWait))
        << "still held in memory";
    auto all = pictures;
    all.push_back(afterwards);
    EXPECT_EQ(keptNames(), namesOf(all));
    // Decoded again from the folder once memory let go of them.
    Cache::shared().removeAllObjects();
    ASSERT_TRUE(redraw());
    expectShownAndFetchedOnce();
}

// A pictures folder that cannot be written (read-only) is still read: what an earlier run kept there is
// shown without a fetch, and the pictures that come meanwhile are held in memory, fetched once.
TEST_F(ChatPicturesTest, AReadOnlyPicturesFolderShowsWhatItKeepsAndHoldsNewPicturesInMemory) {
    const auto png = chatserver::hugePicturePng(320, 240);
    std::vector<std::pair<std::string, std::string>> kept, fresh;
    for (int picture = 0; picture < 14; ++picture) kept.push_back(stored(png));
    for (int picture = 0; picture < 2; ++picture) fresh.push_back(stored(png));
    std::filesystem::create_directories(picturesFolder());
    for (const auto& [url, name] : kept)
        ASSERT_TRUE(FileManager::defaultManager().write(Bytes(png.begin(), png.end()),
                                                        picturesFolder() / sha256Hex(url), false));
    const ReadOnlyFolder readOnly(picturesFolder());
    if (!readOnly.made()) GTEST_SKIP() << "the folder cannot be made read-only here";
    auto all = kept;
    all.insert(all.end(), fresh.begin(), fresh.end());
    // Shown, then shown again once memory let go of the decoded pictures.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(allFetchedWhole(all));
        for (const auto& [url, name] : all) {
            EXPECT_TRUE(wholeArrived.at(url)) << name;
            EXPECT_EQ(server.fileFetches(name), std::ranges::count(fresh, std::pair(url, name)) ? 1u : 0u)
                << name;
        }
        Cache::shared().removeAllObjects();
    }
    EXPECT_EQ(PictureFiles::shared().memoryBytes(), fresh.size() * png.size());
    EXPECT_EQ(keptNames(), namesOf(kept));
}

// A picture whose kept file is pushed out by the bound while it waits for its decode is fetched again in its
// turn, not taken for a broken picture.
TEST_F(ChatPicturesTest, APictureWhoseKeptFileIsPushedOutWhileItWaitsForItsDecodeIsFetchedAgain) {
    const auto png = chatserver::hugePicturePng(64, 48);
    const auto defaultBound = Cache::pictureFilesCapacityBytes();
    Cache::setPictureFilesCapacityBytes(2 * png.size()); // room for two
    // The budget is held: every picture downloads, and waits for its decode.
    std::shared_ptr<DecodeBudget::Turn> held;
    DecodeBudget::shared().enqueue(DecodeBudget::shared().budgetBytes() + 1,
                                   [&](auto turn) { held = std::move(turn); }, {}, {});
    ASSERT_TRUE(held);
    const auto first = stored(png), second = stored(png), third = stored(png);
    for (const auto& picture : {first, second, third}) {
        fetchWhole(picture.first);
        ASSERT_TRUE(env.loop().runUntil([&] { return server.fileFetches(picture.second) == 1; }, socketWait));
    }
    // The third one's file pushed the first one's out.
    ASSERT_TRUE(env.loop().runUntil([] { return Cache::picturesAwaitingDecode() == 3; }, socketWait));
    held.reset();
    ASSERT_TRUE(env.loop().runUntil(
        [&] {
            env.workers().runAll();
            return wholeArrived.size() == 3;
        },
        socketWait));
    for (const auto& picture : {first, second, third}) {
        SCOPED_TRACE(picture.second);
        EXPECT_TRUE(wholeArrived.at(picture.first));
        EXPECT_FALSE(Cache::hasFailed(picture.first));
    }
    EXPECT_EQ(server.fileFetches(first.second), 2u);
    EXPECT_EQ(server.fileFetches(second.second), 1u);
    EXPECT_EQ(server.fileFetches(third.second), 1u);
    Cache::setPictureFilesCapacityBytes(defaultBound);
}

// Log-out empties what memory holds of the customer's pictures (decoded, at a cell's size, the preview's,
// the failed addresses), cancels their downloads under way, and whatever of theirs ends after it (a decode)
// is kept nowhere: the next customer fetches what they are shown.
TEST_F(ChatPicturesTest, ALogOutLeavesNoPictureOfTheCustomerInMemoryAndKeepsNothingThatEndsAfterIt) {
    auto gate = std::make_shared<GatedTransport>(std::make_shared<CurlTransport>());
    env.useTransport(gate);
    const auto png = chatserver::hugePicturePng(64, 48);
    const std::vector<std::uint8_t> unreadable{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
    std::vector<std::pair<std::string, std::string>> shown, downloading;
    for (int picture = 0; picture < 5; ++picture) shown.push_back(stored(png));
    const auto failed = stored(unreadable), decoding = stored(png);
    for (int picture = 0; picture < 5; ++picture) downloading.push_back(stored(png));
    const auto nextCustomers = stored(png);
    const auto cell = Cache::cellPixels();
    const auto ownText = Base64::encode(std::span<const std::uint8_t>(png));
    const auto runWorkersUntil = [&](const std::function<bool()>& done) {
        return env.loop().runUntil(
            [&] {
                env.workers().runAll();
                return done();
            },
            socketWait);
    };

    // Five shown, whole and at a cell's size; one failed; a page of the preview.
    int copies = 0;
    for (const auto& [url, name] : shown) {
        fetchWhole(url);
        Cache::fetch(url, [&](std::shared_ptr<const Image> image) { copies += image ? 1 : 0; },
                     Cache::Request{cell, true, {}});
    }
    fetchWhole(failed.first);
    bool previewShown = false;
    Cache::decodeLocalPicture(
        "preview", ownText, cell, [&](std::shared_ptr<const Image> image) { previewShown = image != nullptr; },
        {});
    ASSERT_TRUE(runWorkersUntil([&] { return wholeArrived.size() == 6 && copies == 5 && previewShown; }));
    ASSERT_TRUE(Cache::hasFailed(failed.first));
    // One decoding, five downloading.
    fetchWhole(decoding.first);
    ASSERT_TRUE(env.loop().runUntil([&] { return env.workers().pendingCount() == 1; }, socketWait));
    gate->hold();
    for (const auto& [url, name] : downloading) fetchWhole(url);
    ASSERT_TRUE(env.loop().runUntil([&] { return gate->heldCount() == 5; }, socketWait));
    gate->letThrough();
    const auto handedOn = gate->repliesHandedOn();

    CustomUserDefaultChat::sheard().logOutChatUser();
    const auto nothingInMemory = [&] {
        for (const auto& list : {shown, downloading, std::vector{decoding, failed}}) {
            for (const auto& [url, name] : list) {
                EXPECT_FALSE(Cache::picture(url)) << name;
                EXPECT_FALSE(Cache::picture(url, cell)) << name;
                EXPECT_FALSE(Cache::hasFailed(url)) << name;
            }
        }
        EXPECT_FALSE(Cache::localPicture("preview", ownText, cell));
    };
    nothingInMemory();
    EXPECT_EQ(Cache::shared().totalBytes(), 0u);
    EXPECT_EQ(Cache::picturesLoading(), loadingBefore);
    env.runUntilIdle();
    for (const auto& [url, name] : downloading) EXPECT_FALSE(wholeArrived.at(url)) << "answered with none";

    // The downloads were cancelled: none goes out, even once the next customer's first picture made the
    // transfers folder again. The decode ends afterwards.
    EXPECT_EQ(gate->heldCount(), 0u) << "downloads of the customer who left still wait to go out";
    EXPECT_EQ(gate->repliesHandedOn(), handedOn + 5);
    env.workers().runAll();
    env.runUntilIdle();
    fetchWhole(nextCustomers.first);
    ASSERT_TRUE(runWorkersUntil([&] { return wholeArrived.contains(nextCustomers.first); }));
    gate->release();
    env.loop().runUntil([] { return false; }, 0.05); // a download let go would have reached the server by now
    for (const auto& [url, name] : downloading) EXPECT_EQ(server.fileFetches(name), 0u) << name;
    env.runUntilIdle();
    env.workers().runAll();
    env.runUntilIdle();
    nothingInMemory();
    std::vector<std::string> keptFiles;
    for (const auto& entry : std::filesystem::directory_iterator(picturesFolder()))
        keptFiles.push_back(entry.path().filename().string());
    EXPECT_EQ(keptFiles, std::vector{sha256Hex(nextCustomers.first)}) << "kept for the next customer";

    // The next customer fetches what they are shown, the failed address too.
    wholeArrived.clear();
    for (const auto& list : {shown, downloading, std::vector{decoding, failed}})
        for (const auto& [url, name] : list) fetchWhole(url);
    ASSERT_TRUE(runWorkersUntil([&] { return wholeArrived.size() == 12; }));
    for (const auto& list : {shown, downloading, std::vector{decoding}}) {
        for (const auto& [url, name] : list) {
            EXPECT_TRUE(wholeArrived.at(url)) << name;
            EXPECT_EQ(server.fileFetches(name), list == downloading ? 1u : 2u) << name;
        }
    }
    EXPECT_EQ(server.fileFetches(failed.second), 2u);
}

// A closed screen, such as the one a host leaves shown after the customer logged out, fetches and decodes no
// picture it has not when a row comes into view. Closed on its own, it shows the pictures it has at hand;
// after a log-out it has none: the customer's pictures left memory with them.
TEST_F(ChatPicturesTest, AClosedScreenFetchesAndDecodesNoPictureItHasNot) {
    const auto png = chatserver::hugePicturePng(40, 30);
    const auto ownText = Base64::encode(std::span<const std::uint8_t>(png));
    for (const bool logOut : {false, true}) {
        SCOPED_TRACE(logOut ? "closed by a log-out" : "closed");
        const auto shownBefore = stored(png), notLoaded = stored(png);
        open();
        showPicture(shownBefore.first);
        ASSERT_TRUE(pictureDecodedOnAWorker());
        if (logOut)
            CustomUserDefaultChat::sheard().logOutChatUser();
        else
            screen->close();
        ASSERT_TRUE(screen->isClosed());

        showPicture(shownBefore.first);
        ASSERT_TRUE(drawnPicture());
        if (logOut)
            EXPECT_FALSE(drawnPicture()->image()) << "the customer's picture outlived their log-out";
        else
            EXPECT_TRUE(drawnPicture()->image()) << "the picture at hand is not shown";
        EXPECT_FALSE(drawsSpinner(*drawnPicture()));
        for (const bool own : {false, true}) {
            SCOPED_TRACE(own ? "the customer's own" : "the agent's");
            showPicture(own ? ownText : notLoaded.first, own);
            env.runUntilIdle();
            ASSERT_TRUE(drawnPicture());
            EXPECT_FALSE(drawnPicture()->image());
            EXPECT_FALSE(drawsSpinner(*drawnPicture())) << "waits for a load that never comes";
            EXPECT_EQ(env.workers().pendingCount(), 0u) << "decoded for a closed screen";
            EXPECT_EQ(Cache::picturesAwaitingDecode(), 0u);
        }
        EXPECT_EQ(server.fileFetches(shownBefore.second), 1u) << "fetched again for a closed screen";
        EXPECT_EQ(server.fileFetches(notLoaded.second), 0u) << "fetched for a closed screen";
        screen.reset();
    }
}

// The customer's own pictures, whoever decodes them (the photo picker's files and then the preview's pages,
// the camera's photo shrunk through JPEG and then the preview's single view, a page of the preview, an image
// document in the viewer), take their turns in the one decode budget, one after another, and are kept at the
// size they are shown. A customer who logs out while they wait gives them up: nothing of theirs decodes or
// shows after.
TEST_F(ChatPicturesTest, TheCustomersOwnPicturesDecodeInTheirTurnsAtTheSizeShownAndGoWithALogOut) {
    // Every decode below needs more than this budget: each runs alone.
    DecodeBudget::shared().setBudgetBytes(64 * 1024);
    auto pickers = std::make_shared<FakePickerBackend>();
    PickerBackend::install(pickers);
    pickers->setAvailable(ImagePickerController::SourceType::camera, true);
    auto camera = std::make_shared<FakeCameraAuthorization>();
    camera->setAuthorizationStatus(CameraAuthorization::Status::authorized);
    CameraAuthorization::install(camera);
    // Wider than a preview page's pixels.
    constexpr std::uint32_t width = 1800, height = 1350;
    const auto photo = testing::gradientImage(width, height);
    const auto jpeg = JpegCodec::encode(*photo, 0.8);
    ASSERT_TRUE(jpeg);
    const auto pageWidth = MultiImageCVCell::shownPixels().width;
    ASSERT_LT(pageWidth, width);
    int files = 0;
    auto photoFile = [&] {
        const auto path = env.documents() / ("photo-" + std::to_string(++files) + ".jpg");
        EXPECT_TRUE(FileManager::defaultManager().write(*jpeg, path, false));
        return path;
    };
    auto pagePicture = [this]() -> std::shared_ptr<const Image> {
        auto preview = std::dynamic_pointer_cast<SelectedFilePreview>(screen->presentedViewController());
        auto page = preview ? std::dynamic_pointer_cast<MultiImageCVCell>(
                                  preview->multiImageCV.lock()->cellForItem(IndexPath::forItem(0)))
                            : nullptr;
        return page ? page->imagePreview.lock()->image() : nullptr;
    };
    std::shared_ptr<PreviewController> viewer;
    struct ViewerSource : PreviewControllerDataSource {
        int numberOfPreviewItems(PreviewController&) override { return 1; }
        std::optional<URL> previewItem(PreviewController&, int) override { return item; }
        URL item = URL::fileURL("/");
    };
    auto viewerSource = std::make_shared<ViewerSource>();

    struct Path {
        const char* what;
        std::function<void()> start;
        // What it made, on screen; none until then.
        std::function<std::shared_ptr<const Image>()> shown;
        // The size it is shown at: width x height.
        std::pair<std::uint32_t, std::uint32_t> size;
    };
    const auto pageHeight = static_cast<std::uint32_t>(std::ceil(double(height) * pageWidth / width));
    const double fit = Screen::main().bounds().width() * Screen::main().scale() / width;
    const Path paths[] = {
        {"three photos from the photo picker, then the preview's page",
         [&] {
             std::vector<PhotoPickerResult> results;
             for (int picked = 0; picked < 3; ++picked)
                 results.push_back({std::make_shared<FileItemProvider>(photoFile()), std::nullopt});
             pickers->answerPhotoPicker(results);
             screen->showMultipleImagePicker();
         },
         pagePicture,
         {pageWidth, pageHeight}},
        {"the camera's photo, then the preview's single view",
         [&] {
             pickers->answerImagePicker(ImagePickerInfo{std::nullopt, std::nullopt, "public.image", photo});
             screen->btnCameramage(*screen);
         },
         [this]() -> std::shared_ptr<const Image> {
             auto preview = std::dynamic_pointer_cast<SelectedFilePreview>(screen->presentedViewController());
             return preview ? preview->imageViewPreview.lock()->image() : nullptr;
         },
         {pageWidth, pageHeight}},
        {"a page of the preview",
         [&] {
             auto preview = mainChatScene<SelectedFilePreview>(SelectedFilePreview::sceneIdentifier);
             ASSERT_TRUE(preview);
             // A photo of its own each time: one shown before is kept, and shows without a decode.
             const auto own = JpegCodec::encode(*photo, 0.3 + 0.01 * ++files);
             ASSERT_TRUE(own);
             (*preview)->filesNames = {FileDataClass{.fileName = "photo.jpg",
                                                     .mimeType = "image/jpeg",
                                                     .tempChatId = "picked",
                                                     .fileLocalUri = SharedText(Base64::encode(*own))}};
             screen->present(*preview, true);
         },
         pagePicture,
         {pageWidth, pageHeight}},
        {"an image document in the viewer",
         [&] {
             viewerSource->item = URL::fileURL(photoFile().string());
             viewer = std::make_shared<PreviewController>();
             viewer->setDataSource(viewerSource);
             screen->present(viewer, true);
         },
         [&]() -> std::shared_ptr<const Image> {
             return viewer && viewer->imageView() ? viewer->imageView()->image() : nullptr;
         },
         {static_cast<std::uint32_t>(std::lround(width * fit)),
          static_cast<std::uint32_t>(std::ceil(height * fit))}},
    };
    auto settle = [this] {
        for (int round = 0; round < 10; ++round) {
            env.workers().runAll();
            env.advance(1);
            env.runUntilIdle();
        }
    };
    for (const auto& path : paths) {
        for (const bool logOut : {false, true}) {
            SCOPED_TRACE(std::string(path.what) + (logOut ? ", the customer logging out meanwhile" : ""));
            if (logOut) CustomUserDefaultChat::sheard().logOutChatUser();
            open();
            // The budget is held: what the path reads and dismisses goes on, but nothing of it decodes.
            std::shared_ptr<DecodeBudget::Turn> held;
            DecodeBudget::shared().enqueue(DecodeBudget::shared().budgetBytes() + 1,
                                           [&](auto turn) { held = std::move(turn); }, {}, {});
            ASSERT_TRUE(held);
            path.start();
            settle();
            EXPECT_EQ(env.workers().pendingCount(), 0u);
            EXPECT_GT(DecodeBudget::shared().waitingCount(), 0u) << "decoded outside the budget";
            EXPECT_TRUE(screen->filesNames.empty()) << "picked without a decode";
            EXPECT_FALSE(path.shown());

            if (logOut) CustomUserDefaultChat::sheard().logOutChatUser();
            held.reset();
            if (logOut) {
                env.runUntilIdle();
                EXPECT_EQ(DecodeBudget::shared().runningCount() + DecodeBudget::shared().waitingCount(), 0u)
                    << "decodes for the customer who left";
            }
            // One decode at a time, until it shows (or, for the customer who left, nothing is left).
            for (int step = 0; step < 40 && !path.shown(); ++step) {
                env.advance(1);
                env.runUntilIdle();
                EXPECT_LE(DecodeBudget::shared().runningCount(), 1u) << "decodes beside another";
                env.workers().runAll();
            }
            settle();
            EXPECT_EQ(DecodeBudget::shared().waitingCount(), 0u);
            EXPECT_EQ(DecodeBudget::shared().runningCount(), 0u);
            const auto shown = path.shown();
            if (logOut) {
                EXPECT_FALSE(shown) << "shown for the customer who left";
                EXPECT_TRUE(screen->filesNames.empty()) << "picked for the customer who left";
            } else {
                ASSERT_TRUE(shown);
                EXPECT_EQ(std::pair(shown->pixelWidth(), shown->pixelHeight()), path.size);
            }
            // Whatever the customer picked travels as JPEG text made from the whole photo.
            for (const auto& picked : screen->filesNames) {
                const auto decoded = Image::decode(*Base64::decode(picked.fileLocalUri.value_or("")));
                ASSERT_TRUE(decoded);
                EXPECT_EQ(decoded->pixelWidth(), width);
            }
            screen->close();
            screen.reset();
            viewer.reset();
            settle();
        }
    }
}

} // namespace
} // namespace zorvane::testing
