/*
 * Tests loading interface files (.nib.json and .storyboard.json) from a Bundle. Loading builds
 * objects by registered class name, sets properties, connects outlets and actions, and only then
 * calls awakeFromNib, children before parents. It also covers table-cell registration and reuse,
 * error messages naming file, object and key, storyboard scenes, identical errors for unusable
 * files of either kind, and StarRatingView touches. The test classes expose weak_ptr outlets and
 * named actions; Fixtures registers them in ClassRegistry so the fixture files can name them, and
 * resets the shared awake-order log.
 */
#include "support/ScratchDirectory.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/StarRatingView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zorvane {
namespace {

// A function-local static, so every test class appends to one log. Fixtures clears it before each
// test.
std::vector<int>& awakeOrder() {
    static std::vector<int> order;
    return order;
}

// Records (by tag) when it wakes, to check that children wake first.
class TestAwakeView : public View {
    ZORVANE_OBJECT(TestAwakeView)
  public:
    // Logs the view's tag when the loader wakes it.
    void awakeFromNib() override { awakeOrder().push_back(tag()); }
};

class TestPlayerCell : public TableViewCell {
    ZORVANE_OBJECT(TestPlayerCell)
  public:
    // Binds the names the file uses to the weak_ptr members and to a counter action. These names
    // are what the loader resolves outlets and actions against.
    TestPlayerCell() {
        registerOutlet("playButton", playButton);
        registerOutlet("heightActivityIndicator", heightActivityIndicator);
        registerAction("actionPlayPause", [this](UIObject&) { ++playPauseTaps; });
    }
    // Calls the base first, then records its own tag after its children have woken.
    void awakeFromNib() override {
        TableViewCell::awakeFromNib();
        awakeOrder().push_back(tag());
        // Outlets are connected by now.
        sawOutletsWhenAwake = !playButton.expired() && !heightActivityIndicator.expired();
    }
    // Weak outlets let the cell be freed once the loaded objects are dropped, which the first Nib
    // test checks through use_count.
    std::weak_ptr<Button> playButton;
    std::weak_ptr<LayoutConstraint> heightActivityIndicator;
    int playPauseTaps = 0;
    bool sawOutletsWhenAwake = false;
};

class TestRateController : public ViewController {
    ZORVANE_OBJECT(TestRateController)
  public:
    TestRateController() {
        registerOutlet("ratingView", ratingView);
        registerAction("submitTapped", [this](UIObject&) { ++submits; });
    }
    std::weak_ptr<StarRatingView> ratingView;
    int submits = 0;
};

// The bundle points at the fixture folder in the source tree. The classes are registered before
// any file is loaded, since files refer to them by name.
struct Fixtures {
    testing::TestEnvironment env;
    Bundle bundle{std::filesystem::path(ZORVANE_SOURCE_DIR) / "resources/test-fixtures/interface-files"};
    Fixtures() {
        ClassRegistry::add<TestAwakeView>("TestAwakeView");
        ClassRegistry::add<TestPlayerCell>("TestPlayerCell");
        ClassRegistry::add<TestRateController>("TestRateController");
        awakeOrder().clear();
    }
};

TEST(NibTest, BuildsSetsConnectsThenAwakesChildrenFirst) {
    Fixtures f;
    auto nib = Nib::load("TestPlayerCell", f.bundle);
    ASSERT_TRUE(nib) << nib.error().message;
    // Each instantiate() builds a fresh set of objects and returns either those objects or an
    // error with a message.
    auto objects = (*nib)->instantiate();
    ASSERT_TRUE(objects) << objects.error().message;
    ASSERT_EQ(objects->size(), 1u);
    auto cell = std::dynamic_pointer_cast<TestPlayerCell>(objects->front());
    ASSERT_TRUE(cell);

    EXPECT_EQ(cell->reuseIdentifier(), "AudioPlayerTVCell");
    auto bubble = cell->contentView()->subviews().at(0); // a cell's subviews go in its content view
    EXPECT_EQ(bubble->backgroundColor(), Color::fromHex("#A9A9A9"));
    EXPECT_EQ(bubble->layer().cornerRadius(), 15);
    auto button = cell->playButton.lock();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->superview(), bubble);
    EXPECT_EQ(button->title(Control::normal), "Play");
    auto height = cell->heightActivityIndicator.lock();
    ASSERT_TRUE(height);
    // The constraint's identifier comes from the file, matching the outlet name.
    EXPECT_EQ(height->identifier(), "heightActivityIndicator");
    EXPECT_EQ(height->constant(), 20);
    EXPECT_TRUE(height->isActive());

    // The tap reaching the cell's counter shows the file wired the button's action to the cell.
    button->simulateTap();
    EXPECT_EQ(cell->playPauseTaps, 1);
    EXPECT_TRUE(cell->sawOutletsWhenAwake);
    EXPECT_EQ(awakeOrder(), (std::vector<int>{2, 1})); // the bubble, then the cell
    // The cell woke exactly once.
    EXPECT_EQ(cell->awakeFromNibCount(), 1);
    objects->clear();
    EXPECT_EQ(cell.use_count(), 1); // outlets and actions hold nothing
}

TEST(NibTest, RegisteredNibsMakeCellsOnceAndRecycleThem) {
    Fixtures f;
    struct Source : TableViewDataSource {
        int numberOfRows(TableView&, int) override { return 3; }
        std::shared_ptr<TableViewCell> cellForRow(TableView& t, const IndexPath& p) override {
            // Dereferences the dequeue result, so a failed dequeue is not handled here.
            return *t.dequeueReusableCell("AudioPlayerTVCell", p);
        }
    };
    auto source = std::make_shared<Source>();
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 180});
    table->registerNib(*Nib::load("TestPlayerCell", f.bundle), "AudioPlayerTVCell");
    table->setDataSource(source);
    table->reloadData();
    // The second reload recycles: each cell was built and woken once and had prepareForReuse
    // called once.
    table->reloadData();
    ASSERT_EQ(table->visibleCells().size(), 3u);
    for (const auto& cell : table->visibleCells()) {
        EXPECT_EQ(cell->className(), "TestPlayerCell");
        EXPECT_EQ(cell->awakeFromNibCount(), 1);
        EXPECT_EQ(cell->prepareForReuseCount(), 1);
        EXPECT_EQ(cell->frame().height(), 60); // no constraints on the content view: the nib's height
    }
}

TEST(NibTest, EachKindOfMistakeStopsLoadingNamingFileObjectAndKey) {
    Fixtures f;
    struct Case {
        const char* file;
        const char* what;
        const char* path;
    };
    for (const auto& c : {Case{"BrokenUnknownClass", "unknown class \"NoSuchView\"", "mystery.NoSuchView"},
                          Case{"BrokenUnknownKey", "unknown property \"textColour\"", "title.textColour"},
                          Case{"BrokenUnknownAction", "unknown action \"actionRewind\"", "cell.actionRewind"},
                          Case{"BrokenMissingOutlet", "missing outlet \"progressSlider\"", "cell.progressSlider"}}) {
        awakeOrder().clear();
        auto nib = Nib::load(c.file, f.bundle);
        ASSERT_TRUE(nib) << c.file;
        auto objects = (*nib)->instantiate();
        ASSERT_FALSE(objects) << c.file;
        const auto& message = objects.error().message;
        // rfind(prefix, 0) == 0 is a starts-with test.
        EXPECT_EQ(message.rfind(std::string(c.file) + ".nib.json: object ", 0), 0u) << message;
        EXPECT_NE(message.find(c.what), std::string::npos) << message;
        EXPECT_EQ(objects.error().path, c.path);
        EXPECT_TRUE(awakeOrder().empty()) << c.file; // nothing woke
    }
    // A nib that is not in the bundle fails at load, before instantiate.
    EXPECT_FALSE(Nib::load("NoSuchNib", f.bundle));
}

TEST(StoryboardTest, InstantiatesScenesByIdentifier) {
    Fixtures f;
    auto storyboard = Storyboard::load("TestBoard", f.bundle);
    ASSERT_TRUE(storyboard) << storyboard.error().message;
    auto controller = (*storyboard)->instantiateViewController("RateUsVC");
    ASSERT_TRUE(controller) << controller.error().message;
    auto rate = std::dynamic_pointer_cast<TestRateController>(*controller);
    ASSERT_TRUE(rate);
    // The controller keeps a reference to the storyboard it came from.
    EXPECT_EQ(rate->storyboard(), *storyboard);
    EXPECT_EQ(rate->modalPresentationStyle(), ModalPresentationStyle::formSheet);
    EXPECT_FALSE(rate->isViewLoaded()); // built, but viewDidLoad waits for first use
    auto stars = rate->ratingView.lock();
    ASSERT_TRUE(stars);
    EXPECT_EQ(stars->superview(), rate->view());
    EXPECT_FALSE(stars->allowsFractions());
    EXPECT_EQ(stars->starSize(), 30);
    EXPECT_EQ(stars->filledColor(), Color::fromHex("#FFCC00"));
    // The second subview of the root view is the submit button; tapping it reaches submitTapped.
    std::dynamic_pointer_cast<Button>(rate->view()->subviews().at(1))->simulateTap();
    EXPECT_EQ(rate->submits, 1);

    auto initial = (*storyboard)->instantiateInitialViewController();
    ASSERT_TRUE(initial);
    // The initial controller is the scene titled "Plain".
    EXPECT_EQ((*initial)->title(), "Plain");
    // Each call builds a new controller instead of returning a cached one.
    EXPECT_NE((*storyboard)->instantiateViewController("RateUsVC").value(), *controller); // a new one each time
    EXPECT_FALSE((*storyboard)->instantiateViewController("Missing"));
    EXPECT_FALSE(Storyboard::load("MainChatMissing", f.bundle));
}

// Nibs and storyboards are read the same way, so a file that is missing, unreadable or malformed gives the
// same error for both.
TEST(InterfaceFileTest, UnusableFilesGiveTheSameErrorForNibsAndStoryboards) {
    // A fresh scratch folder as the bundle root; "Missing" is never written to it.
    testing::ScratchDirectory dir;
    Bundle bundle{dir.path()};
    struct Case {
        const char* name;
        ErrorKind kind;
        const char* message; // after "<name>.<extension>"
    };
    const Case cases[] = {
        {"Missing", ErrorKind::io, ": not in the bundle"},
        {"Unreadable", ErrorKind::io, ": cannot be read"},
        {"Malformed", ErrorKind::dataCorrupted, ": not a JSON object (The data is not valid JSON"},
        {"NotAnObject", ErrorKind::dataCorrupted, ": not a JSON object"},
    };
    // Writes the same unreadable, truncated and non-object files under both extensions, so each
    // case compares nib and storyboard errors.
    for (std::string extension : {"nib.json", "storyboard.json"}) {
        // Reading at offset 0 of the process's own memory fails with EIO whoever runs the test (even root).
        std::filesystem::create_symlink("/proc/self/mem", dir / ("Unreadable." + extension));
        // Truncated JSON, so parsing fails.
        std::ofstream(dir / ("Malformed." + extension)) << "{\"objects\": [";
        // Valid JSON, but an array, not an object.
        std::ofstream(dir / ("NotAnObject." + extension)) << "[]";
    }
    for (const auto& c : cases) {
        auto nib = Nib::load(c.name, bundle);
        auto storyboard = Storyboard::load(c.name, bundle);
        ASSERT_FALSE(nib) << c.name;
        ASSERT_FALSE(storyboard) << c.name;
        for (auto [error, file] : {std::pair{nib.error(), std::string(c.name) + ".nib.json"},
                                   std::pair{storyboard.error(), std::string(c.name) + ".storyboard.json"}}) {
            EXPECT_EQ(error.kind, c.kind) << file;
            // Only a prefix is compared, since the malformed case adds parser detail after it.
            EXPECT_EQ(error.message.rfind(file + c.message, 0), 0u) << error.message;
        }
    }
    // Text in hand goes through the same check.
    EXPECT_EQ(Storyboard::fromText("Inline", "[]").error().message,
              "Inline.storyboard.json: not a JSON object");
    // Both fromText functions name the error after the given name plus the type's extension.
    EXPECT_EQ(Nib::fromText("Inline", "[]").error().message, "Inline.nib.json: not a JSON object");
}

// A file missing from a folder that an environment variable named says which folder and variable, and what is
// wrong with the folder, so that a person can put the variable right.
TEST(InterfaceFileTest, AFileMissingFromAFolderNamedByTheVariableNamesTheFolderAndTheVariable) {
    testing::ScratchDirectory dir;
    std::filesystem::create_directories(dir / "empty");
    std::filesystem::create_directories(dir / "other");
    std::ofstream(dir / "other" / "Else.nib.json") << "{}";
    std::ofstream(dir / "a-file") << "x";
    struct Case {
        std::filesystem::path folder;
        std::string trouble;
    };
    // Folder states: absent, empty, a plain file, and holding other files. The last gets no extra
    // clause.
    const Case cases[] = {{dir / "missing", ", which does not exist"},
                          {dir / "empty", ", which is empty"},
                          {dir / "a-file", ", which is not a folder"},
                          {dir / "other", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        Bundle bundle;
        // Naming the variable along with the root makes lookup failures cite both the folder and
        // the variable.
        bundle.setRoot(c.folder, "ZORVANE_RESOURCES_DIR");
        EXPECT_EQ(Storyboard::load("MainChat", bundle).error().message,
                  "MainChat.storyboard.json: not in the folder " + c.folder.string() +
                      " that ZORVANE_RESOURCES_DIR names" + c.trouble);
        // A folder the host set names no variable: the bundle is the host's to know.
        bundle.setRoot(c.folder);
        // The nib message stays the plain bundle one, whatever state the folder is in.
        EXPECT_EQ(Nib::load("Cell", bundle).error().message, "Cell.nib.json: not in the bundle");
    }
}

TEST(StarRatingViewTest, TouchesSetWholeOrHalfStars) {
    testing::TestEnvironment env;
    struct Case {
        bool fractions;
        double position;
        double rating;
    };
    // Whole stars round up and clamp: 2.3 → 3, 0.1 → 1, 9 → 5. With fractions the rating rounds up
    // to half stars: 2.3 → 2.5, 3.0 stays 3, and 0 still gives 0.5.
    for (const auto& c : {Case{false, 2.3, 3}, Case{false, 0.1, 1}, Case{false, 9, 5}, Case{true, 2.3, 2.5},
                          Case{true, 3.0, 3}, Case{true, 0, 0.5}}) {
        auto stars = std::make_shared<StarRatingView>();
        stars->setAllowsFractions(c.fractions);
        std::vector<double> heard;
        // The callback should hear the new rating exactly once per touch.
        stars->didTouch = [&](double r) { heard.push_back(r); };
        stars->touch(c.position);
        EXPECT_EQ(stars->rating(), c.rating) << c.position << " " << c.fractions;
        EXPECT_EQ(heard, std::vector<double>{c.rating});
        EXPECT_EQ(stars->stars().size(), 5u);
        // Checks the last touched star: a whole rating r fills index r − 1 completely (3 → fill(2)
        // = 1.0), and a half rating fills its star half (2.5 → fill(2) = 0.5, 0.5 → fill(0) =
        // 0.5).
        EXPECT_EQ(stars->fill(static_cast<int>(c.rating) - (c.rating == static_cast<int>(c.rating) ? 1 : 0)),
                  c.rating == static_cast<int>(c.rating) ? 1.0 : 0.5);
    }
    auto locked = std::make_shared<StarRatingView>();
    // A view that is not editable ignores touches and keeps its rating at 0.
    locked->setEditable(false);
    locked->touch(4);
    EXPECT_EQ(locked->rating(), 0);
}

} // namespace
} // namespace zorvane
