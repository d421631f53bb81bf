/*
 * Checks resource lookup in Bundle: a name plus an extension resolves to a file under one root,
 * images pick a scale variant, colour files are read from JSON, and names that could reach outside
 * the root are refused. The fixture lays out two sibling roots, "library" and "host", with a
 * secret.json beside them, so tests can show that a lookup finds nothing outside its own root. The
 * last test covers the shared library and main bundles, whose roots are set independently and can
 * be cleared.
 */
#include "platform/foundation/Bundle.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace zorvane;
using zorvane::testing::ScratchDirectory;
using zorvane::testing::TestEnvironment;

namespace {

// Parent folders are created first so nested resources like images/tick.png take one call; the
// temporary stream is flushed and closed at the end of the statement.
void put(const std::filesystem::path& path, std::string_view contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Two bundles side by side in one scratch folder, plus a file next to them that no lookup may reach.
class BundleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto library = scratch_ / "library";
        put(library / "MainChat.storyboard", "<storyboard/>");
        put(library / "LICENSE", "text");
        put(library / "data/greeting", "hello");
        put(library / "colors/gray.json", R"({"color": "#A9A9A9"})");
        put(library / "images/tick.png", "png");
        put(library / "images/play2@2x.png", "png@2x");
        put(library / "images/wifi_ic.png", "png");
        put(library / "images/wifi_ic@3x.png", "png@3x");
        // A directory with an image-like name, used to show that lookups skip anything that is not
        // a regular file.
        std::filesystem::create_directories(library / "images/folder.png");
        const auto host = scratch_ / "host";
        put(host / "Host.plist", "plist");
        put(host / "images/connecting.gif", "gif");
        put(host / "colors/brand.json", R"({"color": "#12345678"})");
        // Sits in the scratch root, outside both bundles, as the target that names like
        // "../secret" must not reach.
        put(scratch_ / "secret.json", R"({"color": "#FFFFFF"})");
        library_.setRoot(library);
        host_.setRoot(host);
    }

    ScratchDirectory scratch_;
    Bundle library_;
    Bundle host_;
};

} // namespace

TEST_F(BundleTest, FindsResourcesInItsOwnRoot) {
    const auto root = scratch_ / "library";
    EXPECT_EQ(library_.path("MainChat", "storyboard"), (root / "MainChat.storyboard").string());
    // A leading dot on the extension gives the same path as no dot.
    EXPECT_EQ(library_.path("MainChat", ".storyboard"), (root / "MainChat.storyboard").string());
    // An empty extension looks up the bare file name.
    EXPECT_EQ(library_.path("LICENSE", ""), (root / "LICENSE").string());
    const auto url = library_.url("MainChat", "storyboard");
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->isFileURL());
    EXPECT_EQ(url->path(), (root / "MainChat.storyboard").string());
    EXPECT_EQ(library_.dataAsset("greeting"), bytesOf("hello"));
    // Six hex digits get full alpha 0xFF; eight digits carry their own alpha as the last byte, as
    // brand.json shows below.
    EXPECT_EQ(library_.color("gray"), (Bundle::Color{0xA9, 0xA9, 0xA9, 0xFF}));
    EXPECT_EQ(host_.color("brand"), (Bundle::Color{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(host_.path("Host", "plist"), (scratch_ / "host/Host.plist").string());
    const auto gif = host_.image("connecting");
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->path, scratch_ / "host/images/connecting.gif");
    EXPECT_EQ(host_.contents(gif->path), bytesOf("gif"));
    EXPECT_EQ(library_.contents(root / "MainChat.storyboard"), bytesOf("<storyboard/>"));
}

TEST_F(BundleTest, ImageLookupPrefersTheScreenScaleThenThePlainName) {
    struct Case {
        const char* name;
        double preferredScale;
        const char* file;
        double scale;
    };
    // Each row is name, preferred scale, expected file, expected scale. wifi_ic at 3 finds the @3x
    // file, but at 2 there is no @2x, so the plain file at scale 1 is used; play2 has only an @2x
    // file, found at both 1 and 3 with scale 2.
    const Case cases[] = {
        {"tick", 1, "tick.png", 1},       {"tick", 2, "tick.png", 1},
        {"play2", 1, "play2@2x.png", 2},  {"play2", 3, "play2@2x.png", 2},
        {"wifi_ic", 2, "wifi_ic.png", 1}, {"wifi_ic", 3, "wifi_ic@3x.png", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.preferredScale));
        const auto image = library_.image(c.name, c.preferredScale);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->path.filename(), c.file);
        EXPECT_EQ(image->scale, c.scale);
    }
}

TEST_F(BundleTest, NamesOnlyInTheOtherBundleOrNowhereAreNotFound) {
    EXPECT_FALSE(host_.path("MainChat", "storyboard"));
    EXPECT_FALSE(host_.image("tick"));
    EXPECT_FALSE(host_.color("gray"));
    EXPECT_FALSE(host_.dataAsset("greeting"));
    EXPECT_FALSE(library_.path("Host", "plist"));
    EXPECT_FALSE(library_.image("connecting"));
    EXPECT_FALSE(library_.color("brand"));
    EXPECT_FALSE(library_.path("MainChat", "xib"));
    EXPECT_FALSE(library_.url("missing", "storyboard"));
    EXPECT_FALSE(library_.image("folder")) << "a directory is no image";
    EXPECT_FALSE(library_.path("images", "")) << "nor a resource";
    EXPECT_FALSE(library_.dataAsset("missing"));
}

TEST_F(BundleTest, HostileNamesAreRefused) {
    // Every lookup and isSafeName must refuse each of these: empty and dot names, either kind of
    // path separator, a name with an embedded NUL (six bytes, built with an explicit length) and a
    // trailing control character.
    const std::string hostile[] = {"",
                                   ".",
                                   "..",
                                   "../secret",
                                   "../host/Host",
                                   "colors/gray",
                                   "images\\tick",
                                   std::string("gray\0x", 6),
                                   "tick\n"};
    for (const auto& name : hostile) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(library_.url(name, "json"));
        EXPECT_FALSE(library_.path(name, "json"));
        EXPECT_FALSE(library_.dataAsset(name));
        EXPECT_FALSE(library_.color(name));
        EXPECT_FALSE(library_.image(name));
        EXPECT_FALSE(Bundle::isSafeName(name));
    }
    // The extension is checked as well as the name, so a path step cannot come in through it
    // either.
    EXPECT_FALSE(library_.path("MainChat", "../storyboard"));
    EXPECT_FALSE(library_.path("..", "/secret.json"));
    EXPECT_TRUE(Bundle::isSafeName("read_reciept"));
    // Only "." and ".." themselves are refused; a longer name starting with two dots is accepted.
    EXPECT_TRUE(Bundle::isSafeName("..hidden"));
}

TEST_F(BundleTest, ColourFilesMustHoldAHexColour) {
    struct Case {
        const char* contents;
        std::optional<Bundle::Color> expected;
    };
    // Only a JSON object whose "color" is a string of "#" and six or eight hex digits of either
    // case is read, and other members are ignored; a missing "#", a wrong digit count, non-hex
    // digits, a number, another key, a bare string, plain text or an empty file all give nullopt.
    const Case cases[] = {
        {R"({"color": "#a9a9a9"})", Bundle::Color{0xA9, 0xA9, 0xA9, 0xFF}},
        {R"({"color": "#00000000", "note": "clear"})", Bundle::Color{0, 0, 0, 0}},
        {R"({"color": "A9A9A9"})", std::nullopt},
        {R"({"color": "#A9A9A"})", std::nullopt},
        {R"({"color": "#GGGGGG"})", std::nullopt},
        {R"({"color": 11119017})", std::nullopt},
        {R"({"colour": "#A9A9A9"})", std::nullopt},
        {R"("#A9A9A9")", std::nullopt},
        {"#A9A9A9", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        // The same file is rewritten on each pass, so each case reads only its own contents.
        put(scratch_ / "library/colors/sample.json", c.contents);
        EXPECT_EQ(library_.color("sample"), c.expected);
    }
}

TEST(Bundle, SharedBundlesHaveSeparateInjectableRoots) {
    TestEnvironment env;
    ScratchDirectory scratch;
    put(scratch / "images/host-spinner.gif", "gif");
    const auto previousLibrary = Bundle::library().root();
    ASSERT_TRUE(previousLibrary) << "the widget's bundle starts at its resources folder";
    EXPECT_EQ(previousLibrary->filename(), "resources");
    EXPECT_FALSE(Bundle::main().root()) << "the host sets its own";
    EXPECT_FALSE(Bundle::main().image("host-spinner"));

    // Setting main's root leaves library's unchanged, so the spinner is found only through main.
    Bundle::main().setRoot(scratch.path());
    EXPECT_TRUE(Bundle::main().image("host-spinner"));
    EXPECT_FALSE(Bundle::library().image("host-spinner"));
    // nullopt clears the root again, so main ends the test as it started.
    Bundle::main().setRoot(std::nullopt);
    EXPECT_FALSE(Bundle::main().image("host-spinner"));
}
