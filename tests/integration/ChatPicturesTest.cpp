// A picture from the local chat server (in this process, on a free loopback port) that decodes larger than
// the picture cache: the chat screen's cell shows it decoded on a worker (the worker queue is drained by
// hand here) and downscaled to what the cell shows, and it is fetched once however often the table redraws,
// the cache evicts its pictures or the screen opens again.

#include "chat/ChatScreenFixture.h"

#include "ChatServer.h"
#include "HugePicture.h"

#include "cells/ConversationCellImageNoLoginUser.h"
#include "client/Cache.h"
#include "platform/media/Image.h"
#include "platform/runloop/ManualExecutor.h"
#include "platform/runloop/ScopedManualExecutor.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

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
        const auto bound = server.start(0);
        ASSERT_TRUE(bound.ok()) << bound.error().description();
    }
    void TearDown() override {
        ChatScreenTest::TearDown();
        server.stop();
    }

    // The picture the first row's cell draws, or none.
    std::shared_ptr<ImageView> drawnPicture() {
        auto table = screen->chatTableView.lock();
        auto cell = std::dynamic_pointer_cast<ConversationCellImageNoLoginUser>(table->cellForRow(IndexPath(0, 0)));
        return cell ? cell->ivImageView.lock() : nullptr;
    }
    bool drawsSpinner(const ImageView& view) { return !view.subviews().empty(); }

    void showPicture(const std::string& url) {
        ConversationsByUUID row;
        row.id = 7;
        row.type = "file";
        row.timestamp = "2024-03-05T14:07:09";
        row.isFromWidget = false;
        row.content = "huge.png";
        row.files = std::vector<FileDataModel>{{.url = url, .type = "png", .documentName = "huge.png"}};
        screen->conversationArrayList.assign({row});
        screen->chatTableView.lock()->reloadData();
        env.runUntilIdle();
    }

    chatserver::ChatServer server;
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

    // The bytes arrive; the loop stays free while the picture waits for a worker to decode it.
    ASSERT_TRUE(env.loop().runUntil([&] { return env.workers().pendingCount() > 0; }, socketWait));
    EXPECT_EQ(server.fileFetches(name), 1u);
    auto view = drawnPicture();
    ASSERT_TRUE(view);
    EXPECT_TRUE(drawsSpinner(*view));
    EXPECT_FALSE(view->image());
    env.workers().runAll();
    ASSERT_TRUE(env.loop().runUntil([&] { return view->image() != nullptr; }, socketWait));
    EXPECT_FALSE(drawsSpinner(*view));

    // Downscaled to cover the cell's picture in pixels, no larger: 210 x 160 points on this screen.
    const auto shown = view->image();
    const double scale = Screen::main().scale();
    const double coverWidth = 210 * scale, coverHeight = 160 * scale;
    EXPECT_GE(shown->pixelWidth(), coverWidth);
    EXPECT_GE(shown->pixelHeight(), coverHeight);
    EXPECT_TRUE(shown->pixelWidth() <= coverWidth + 1 || shown->pixelHeight() <= coverHeight + 1)
        << shown->pixelWidth() << " x " << shown->pixelHeight();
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
    // A decode whose job is dropped unrun (its worker queue goes away) gives its turn back.
    auto dropped = server.state().storeFiles({{chatserver::hugePicturePng(4200, 4100), "image/png", "huge.png"}});
    ASSERT_TRUE(dropped.ok());
    {
        ScopedManualExecutor goes;
        fetch(server.state().fileUrl(dropped->front().storedName));
        ASSERT_TRUE(env.loop().runUntil([&] { return goes.pendingCount() == 1; }, socketWait));
    }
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

} // namespace
} // namespace zorvane::testing
