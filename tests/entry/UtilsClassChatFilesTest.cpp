/*
 * Exercises the file and image helpers reached through the shared UtilsClassChat instance, judging
 * each only by what it returns. Pixel data comes from a fixed-seed generator, so encodings and the
 * size check see the same bytes on every run. File sizes are read from sparse scratch files, and
 * the toast is driven by a test clock advanced by hand, so nothing large is written and nothing
 * really waits. A filename lookup installed on the shared instance stays installed after its test
 * ends.
 */
#include "entry/UtilsClassChat.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"
#include "support/ScratchDirectory.h"
#include "platform/media/Image.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

using namespace zorvane;

namespace {

// Builds a width by height RGBA buffer, four bytes per pixel in row order. Plain images put the
// column in red and the row in green, each wrapping at 256 through the uint8_t cast. Noisy images
// take red and green from a generator whose uint32_t state wraps modulo 2^32, so the bytes barely
// compress yet repeat exactly on every run. Blue is fixed at 128 and alpha at 255.
std::shared_ptr<const Image> gradient(std::uint32_t width, std::uint32_t height, bool noisy = false) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        seed = seed * 1103515245u + 12345u;
        const auto x = static_cast<std::uint8_t>(i / 4 % width), y = static_cast<std::uint8_t>(i / 4 / width);
        rgba[i] = noisy ? static_cast<std::uint8_t>(seed >> 16) : x;
        rgba[i + 1] = noisy ? static_cast<std::uint8_t>(seed >> 8) : y;
        rgba[i + 2] = 128;
        rgba[i + 3] = 255;
    }
    return Image::make(width, height, std::move(rgba));
}

const UtilsClassChat& utils() { return UtilsClassChat::sheard(); }

// Only the dimensions are compared after the round trip, so pixel values are free to change on the
// way through the encoding.
TEST(UtilsClassChatFiles, ImagesTravelAsBase64OfASmallJpeg) {
    auto image = gradient(64, 48);
    const std::string text = utils().convertImageToBase64String(*image);
    ASSERT_FALSE(text.empty());
    auto back = utils().convertBase64StringToImage(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 64u);
    EXPECT_EQ(back->pixelHeight(), 48u);
    EXPECT_EQ(utils().convertImageToBase64String(Image{}), "");

    auto compressed = utils().compressImageFromUIImage(*image);
    ASSERT_TRUE(compressed);
    EXPECT_EQ(compressed->pixelWidth(), 64u);

    // Anything that is not strict base64 of an image gives the empty image, never nothing.
    for (const std::string& bad : {std::string(), text.substr(0, 8) + "\n" + text.substr(8), Base64::encode("not an image")}) {
        // The inputs are empty text, valid text with a newline pushed in after eight characters,
        // and valid base64 of bytes that are no image. Each is expected to yield a non-null image
        // that reports itself empty.
        auto empty = utils().convertBase64StringToImage(bad);
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->isEmpty());
    }
}

// The expected type upper-cases the extension but keeps its spelling, so JPG stays JPG while jpeg
// becomes JPEG. Unknown extensions give "Unknown", and a missing URL or empty text gives "".
TEST(UtilsClassChatFiles, ImageTypeComesFromTheExtensionInAnyLetterCase) {
    const struct {
        const char* url;
        const char* type;
    } cases[] = {
        {"file:///tmp/a.jpeg", "JPEG"}, {"file:///tmp/a.JPG", "JPG"}, {"file:///tmp/a.gif", "GIF"},
        {"file:///tmp/a.PNG", "PNG"},   {"file:///tmp/a.png", "PNG"}, {"file:///tmp/a.heic", "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utils().getImageType(ImagePickerInfo{.imageURL = URL::make(c.url)}), c.type) << c.url;
    }
    EXPECT_EQ(utils().getImageType(ImagePickerInfo{}), "");
    EXPECT_EQ(utils().getImageType("jpeg"), "JPEG");
    EXPECT_EQ(utils().getImageType("Jpeg"), "JPEG");
    EXPECT_EQ(utils().getImageType("tiff"), "Unknown");
    EXPECT_EQ(utils().getImageType(std::string_view()), "");
}

// Units step at each power of 1024. 1047552 is 1023 × 1024, so it stays "1023.0 KB", while 1048576
// is 1024 × 1024 and becomes "1.0 MB". 2047 bytes shows "2.0 KB" because 2047/1024 ≈ 1.999 rounds
// up at one decimal. Below 1024 the whole count is printed with "bytes".
TEST(UtilsClassChatFiles, SizeTextsStartEachUnitAt1024OfTheOneBelow) {
    zorvane::testing::ScratchDirectory dir;
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},           {1023, "1023 bytes"},      {1024, "1.0 KB"},    {1536, "1.5 KB"},
        {2047, "2.0 KB"},         {1047552, "1023.0 KB"},    {1048576, "1.0 MB"}, {1572864, "1.5 MB"},
        {1073741824, "1.0 GB"},
    };
    for (const auto& c : cases) {
        const auto path = dir / ("f" + std::to_string(c.bytes));
        { std::ofstream(path.string()); }
        std::filesystem::resize_file(path, c.bytes); // sparse: no real gigabyte is written
        EXPECT_EQ(utils().fileSize(path.string()), c.text) << c.bytes;
    }
    EXPECT_FALSE(utils().fileSize((dir / "missing").string()).has_value());
}

// Matching ignores letter case, maps both a short and a long spreadsheet type to the same icon,
// and gives "" for types with no icon, images among them.
TEST(UtilsClassChatFiles, FileTypeIconsByMimeType) {
    const struct {
        const char* type;
        const char* icon;
    } cases[] = {
        {"application/msword", "doc"},  {"application/Pdf", "pdf"}, {"image/png", ""},
        {"application/7Z", "sevenz"},   {"text/plain", "txt_ic"},    {"application/XLSX", "xlsx"},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
        {"application/octet-stream", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(utils().getFileTypeIcon(c.type), c.icon) << c.type;
}

// Passes only with an image media type and an image present. The 1024×1024 noisy image is expected
// to fail, because its random bytes leave compression little to remove, while a 32×32 gradient
// passes.
TEST(UtilsClassChatFiles, ImageSizeCheckNeedsAnImageThatFitsInOneMebibyte) {
    EXPECT_TRUE(utils().imageSizeCheck(ImagePickerInfo{.mediaType = "public.image", .originalImage = gradient(32, 32)}));
    EXPECT_FALSE(utils().imageSizeCheck(ImagePickerInfo{.mediaType = "public.movie", .originalImage = gradient(32, 32)}));
    EXPECT_FALSE(utils().imageSizeCheck(ImagePickerInfo{.mediaType = "public.image"}));
    EXPECT_FALSE(utils().imageSizeCheck(
        ImagePickerInfo{.mediaType = "public.image", .originalImage = gradient(1024, 1024, true)}));
}

// Generated names must be some text, an underscore and fifteen digits, and two calls in a row must
// differ. Once a lookup is installed, a reference it knows gives that stored name, and one it
// declines falls back to a generated name.
TEST(UtilsClassChatFiles, FileNamesComeFromThePhotoLibraryOrAreUnique) {
    zorvane::testing::TestEnvironment loop({.locale = "en_US", .zone = "Asia/Karachi"});
    const std::string a = utils().uniqueFileNameWithExtention();
    const std::string b = utils().uniqueFileNameWithExtention();
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::regex_match(a, std::regex(".+_[0-9]{15}"))) << a;
    EXPECT_TRUE(std::regex_match(utils().getFileName(ImagePickerInfo{}), std::regex(".+_[0-9]{15}")));

    UtilsClassChat::sheard().setOriginalFilenameLookup([](const URL& reference) -> std::optional<std::string> {
        if (reference.absoluteString() == "assets-library://asset/1") return "IMG_0001.JPG";
        return std::nullopt;
    });
    EXPECT_EQ(utils().getFileName(ImagePickerInfo{.referenceURL = URL::make("assets-library://asset/1")}), "IMG_0001.JPG");
    EXPECT_NE(utils().getFileName(ImagePickerInfo{.referenceURL = URL::make("assets-library://asset/2")}), "IMG_0001.JPG");
}

} // namespace

#include "platform/ui/AlertController.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

TEST(UtilsClassChatFiles, ShowToastPresentsAnAlertAndDismissesItAfterTheGivenSeconds) {
    zorvane::testing::TestEnvironment loop;
    auto window = std::make_shared<Window>();
    auto screen = std::make_shared<ViewController>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();

    utils().showToast(screen, "Saved", 2.5);
    loop.clock().advance(0.5);
    auto alert = std::dynamic_pointer_cast<AlertController>(screen->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "Saved");
    EXPECT_TRUE(alert->actions().empty());
    EXPECT_DOUBLE_EQ(alert->view()->alpha(), 0.5);
    EXPECT_DOUBLE_EQ(alert->view()->layer().cornerRadius(), 15);

    // The clock has now passed 3 seconds in total, beyond the 2.5 given. runUntilIdle lets the
    // scheduled dismissal run before the presented controller is expected to be gone.
    loop.clock().advance(2.5);
    loop.runUntilIdle();
    EXPECT_FALSE(screen->presentedViewController());
}

} // namespace
