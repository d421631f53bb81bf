/*
 * Tests for the chat screen's reconnection banner. hideAndShowReconnectionLayout(false) shows
 * "Reconnecting.." with an animated image. Passing true shows "Connected" with a still 24×24 image
 * and hides the banner 1.5 s later, and a later call replaces any pending hide. updateReconnection
 * follows the fixture's networkReachable flag and rejoins one second after the network comes back.
 * Banner images come only from the library's bundle, and a missing image is logged.
 */
#include "ChatScreenFixture.h"

#include "platform/foundation/LibraryResources.h"
#include "platform/media/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <filesystem>

namespace zorvane {
namespace {

using testing::ChatScreenTest;

class ChatBannerTest : public ChatScreenTest {
  protected:
    std::string bannerText() const {
        auto label = screen->lblReconnecting.lock();
        return label && label->text() ? *label->text() : "<none>";
    }
    bool bannerHidden() const { return screen->uiViewReconnection.lock()->isHidden(); }
    std::shared_ptr<const Image> bannerImage() const { return screen->ivReconnectingImage.lock()->image(); }
};

// The hide is timed against a 1.5 s boundary: still shown at 1.4 s, hidden once the last 0.1 s
// passes.
TEST_F(ChatBannerTest, ReconnectingShowsTheAnimatedImageAndConnectedHidesTheBannerOneAndAHalfSecondsLater) {
    open();
    EXPECT_TRUE(bannerHidden());
    screen->hideAndShowReconnectionLayout(false);
    EXPECT_FALSE(bannerHidden());
    EXPECT_EQ(bannerText(), "Reconnecting..");
    ASSERT_TRUE(bannerImage());
    EXPECT_GT(bannerImage()->images().size(), 1u);

    screen->hideAndShowReconnectionLayout(true);
    EXPECT_EQ(bannerText(), "Connected");
    ASSERT_TRUE(bannerImage());
    EXPECT_TRUE(bannerImage()->images().empty());
    EXPECT_EQ(bannerImage()->size(), (Image::Size{24, 24}));
    env.advance(1.4);
    EXPECT_FALSE(bannerHidden());
    env.advance(0.1);
    EXPECT_TRUE(bannerHidden());
    EXPECT_FALSE(logMentions("not in the library's bundle"));
}

TEST_F(ChatBannerTest, ALaterChangeReplacesThePendingHide) {
    open();
    screen->hideAndShowReconnectionLayout(true); // a hidden banner only changes text and image
    EXPECT_TRUE(bannerHidden());
    EXPECT_EQ(bannerText(), "Connected");

    // The hide queued by the true call above would fall due at 1.5 s. The false call at 1 s must
    // cancel it, so the banner is still shown after 5 more seconds.
    env.advance(1);
    screen->hideAndShowReconnectionLayout(false);
    env.advance(5);
    EXPECT_FALSE(bannerHidden()); // the reconnect is still under way
    EXPECT_EQ(bannerText(), "Reconnecting..");

    // Two true calls 1 s apart: the hide falls due 1.5 s after the second call, not the first,
    // which is what the 1.4 s and 0.1 s steps check.
    screen->hideAndShowReconnectionLayout(true);
    env.advance(1);
    screen->hideAndShowReconnectionLayout(true);
    env.advance(1.4);
    EXPECT_FALSE(bannerHidden()); // the first hide was replaced by the second
    env.advance(0.1);
    EXPECT_TRUE(bannerHidden());
}

// While the network is down, only the banner changes and no hub call goes out. Once it is back,
// the join and the sync wait exactly 1 s, and the banner is gone by 2 s.
TEST_F(ChatBannerTest, UpdateReconnectionFollowsTheNetworkAndRejoinsASecondLaterOnlyWithOne) {
    open();
    auto hub = connectAndOpen();
    networkReachable = false;
    screen->updateReconnection();
    EXPECT_EQ(bannerText(), "Reconnecting..");
    EXPECT_FALSE(bannerHidden());
    env.advance(3);
    EXPECT_TRUE(hub->callTexts().empty());

    networkReachable = true;
    screen->updateReconnection();
    EXPECT_EQ(bannerText(), "Connected");
    env.advance(0.9);
    EXPECT_TRUE(hub->callTexts().empty());
    env.advance(0.1);
    EXPECT_EQ(hub->callTexts(),
              (std::vector<std::string>{R"(invoke CustomerJoinedFromMobile ["CHANNEL",12,"FCM",5])",
                                        R"(invoke SyncMessages [12,0,"CID"])"}));
    env.advance(1);
    EXPECT_TRUE(bannerHidden());
}

TEST_F(ChatBannerTest, MissingBannerImagesGiveAnErrorLineAndNoImage) {
    // A library bundle with the interface files but without images.
    const auto root = env.documents().path() / "bundle";
    std::filesystem::create_directories(root);
    // directory_iterator does not recurse and only regular files are copied, so subfolders such as
    // "images" are left out of the bundle.
    for (const auto& entry : std::filesystem::directory_iterator(libraryResourcesDirectory()))
        if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), root / entry.path().filename());
    Bundle::library().setRoot(root);
    open();

    screen->hideAndShowReconnectionLayout(false);
    EXPECT_EQ(bannerText(), "Reconnecting..");
    EXPECT_FALSE(bannerImage());
    EXPECT_TRUE(logMentions("Image \"connecting\" is not in the library's bundle"));
    screen->hideAndShowReconnectionLayout(true);
    EXPECT_EQ(bannerText(), "Connected");
    EXPECT_FALSE(bannerImage());
    EXPECT_TRUE(logMentions("Image \"wifi_ic\" is not in the library's bundle"));
}

TEST_F(ChatBannerTest, AnImageFileIsReadFromTheLibrarysBundleOnly) {
    const auto root = env.documents().path() / "bundle";
    std::filesystem::create_directories(root);
    // The renamed copy exists only in the library's bundle, and "wifi_ic" exists only in the main
    // bundle, so each lookup below can succeed in one bundle alone.
    std::filesystem::copy_file(libraryResourcesDirectory() / "images" / "wifi_ic.png", root / "signal.png");
    Bundle::library().setRoot(root);
    Bundle::main().setRoot(libraryResourcesDirectory() / "images");

    auto image = ChatViewController::loadImageFromPodBundle("signal", "png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Image::Size{24, 24}));
    EXPECT_FALSE(ChatViewController::loadImageFromPodBundle("wifi_ic", "png")); // only in the host's bundle
    // The right name with the wrong extension finds no file.
    EXPECT_FALSE(ChatViewController::loadImageFromPodBundle("signal", "gif"));
}

} // namespace
} // namespace zorvane
