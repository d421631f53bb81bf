/*
 * Exercises UserDefaults over three stores: memory only, MemoryDefaultsBackend and
 * FileDefaultsBackend. set and removeObject change the in-memory dictionary at once and pass the
 * change to the back-end, and synchronize reports whether the back-end kept it. The file tests
 * check a round trip of every value kind, that the file is written only when something changes,
 * that it gets mode 0600, and that unreadable files are recovered from. ScopedWriteFailure
 * provokes three kinds of failed write, and the parameterised suite checks that the old file stays
 * whole, that the failure is logged once per episode, and how the two removal policies treat the
 * file. The last test covers the standard store's replaceable back-end.
 */
#include "platform/foundation/FileDefaultsBackend.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MemoryDefaultsBackend.h"
#include "platform/foundation/UserDefaults.h"

#include "support/ScopedFileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <thread>

using namespace zorvane;
using zorvane::testing::ScopedFileSizeLimit;
using zorvane::testing::ScratchDirectory;

namespace {

// Reads the whole file as raw bytes so that contents before and after a failed write can be
// compared byte for byte.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Truncates, so the file holds exactly the given bytes; used to plant damaged contents before a
// store reads them.
void writeFile(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Counts every directory entry, so a temporary file left beside the store's own file would show as
// a second entry.
std::size_t entriesIn(const std::filesystem::path& directory) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++count;
    return count;
}

} // namespace

// Each row stores one value under the same key and states what every typed reader must return. For
// example, double 2.75 reads as integer 2 and -2.75 as -2, 1e300 and NaN read as integer 0 while
// still reading as true, and the text "42" gives integer 42 but boolean false.
TEST(UserDefaults, ReadersByStoredKind) {
    const Bytes bytes{0x00, 0xFF};
    const struct {
        const char* what;
        DefaultsValue stored;
        // 0 text, 1 integer, 2 double, 3 boolean, 4 bytes, as the rows below use them.
        std::size_t kind; // index in DefaultsValue
        std::optional<std::string> string;
        bool boolean;
        std::int64_t integer;
        bool isData;
    } cases[] = {
        {"text", std::string("hello"), 0, "hello", false, 0, false},
        {"numeric text", std::string("42"), 0, "42", false, 42, false},
        {"text true", std::string("true"), 0, "true", false, 0, false},
        {"integer", std::int64_t{-7}, 1, "-7", true, -7, false},
        {"integer zero", std::int64_t{0}, 1, "0", false, 0, false},
        {"largest integer", std::numeric_limits<std::int64_t>::max(), 1, "9223372036854775807", true,
         std::numeric_limits<std::int64_t>::max(), false},
        {"double", 2.75, 2, "2.75", true, 2, false},
        {"negative double", -2.75, 2, "-2.75", true, -2, false},
        {"whole double", 3.0, 2, "3", true, 3, false},
        {"double zero", 0.0, 2, "0", false, 0, false},
        {"double too large for an integer", 1e300, 2, "1e+300", true, 0, false},
        {"NaN", std::nan(""), 2, "nan", true, 0, false},
        {"true", true, 3, "1", true, 1, false},
        {"false", false, 3, "0", false, 0, false},
        {"bytes", bytes, 4, std::nullopt, false, 0, true},
    };
    // No back-end is given; each row overwrites the key, so every read sees only the kind stored
    // last.
    UserDefaults defaults;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        defaults.set(c.stored, "key");
        const auto object = defaults.object("key");
        ASSERT_TRUE(object.has_value());
        EXPECT_EQ(object->index(), c.kind);
        EXPECT_EQ(defaults.string("key"), c.string);
        EXPECT_EQ(defaults.boolean("key"), c.boolean);
        EXPECT_EQ(defaults.integer("key"), c.integer);
        EXPECT_EQ(defaults.data("key").has_value(), c.isData);
    }
    // Once the key is gone, each reader falls back to its empty value: no string, false, 0 and
    // 0.0.
    defaults.removeObject("key");
    EXPECT_FALSE(defaults.object("key").has_value());
    EXPECT_EQ(defaults.string("key"), std::nullopt);
    EXPECT_FALSE(defaults.boolean("key"));
    EXPECT_EQ(defaults.integer("key"), 0);
    EXPECT_EQ(defaults.doubleValue("key"), 0.0);
}

// A string literal must be stored as text, a plain int as a 64-bit integer, and an optional that
// holds a value as that value.
TEST(UserDefaults, ConvenienceSettersKeepTheKindAndAnAbsentOptionalRemoves) {
    UserDefaults defaults;
    defaults.set("text", "a");
    defaults.set(5, "b");
    defaults.set(true, "c");
    defaults.set(0.5, "d");
    defaults.set(std::optional<std::string>("kept"), "e");
    EXPECT_EQ(defaults.object("a"), DefaultsValue(std::string("text")));
    EXPECT_EQ(defaults.object("b"), DefaultsValue(std::int64_t{5}));
    EXPECT_EQ(defaults.object("c"), DefaultsValue(true));
    EXPECT_EQ(defaults.object("d"), DefaultsValue(0.5));
    EXPECT_EQ(defaults.string("e"), "kept");

    // Setting an empty optional, or nullopt itself, removes the key instead of storing anything.
    defaults.set(std::optional<std::string>(), "e");
    defaults.set(std::nullopt, "a");
    EXPECT_FALSE(defaults.object("e").has_value());
    EXPECT_FALSE(defaults.object("a").has_value());
    // Of the five keys only b, c and d remain.
    EXPECT_EQ(defaults.dictionaryRepresentation().size(), 3u);
}

// The seeded dictionary is read at construction. Each write reaches the back-end's saved values at
// once, without synchronize, and each synchronize call is counted and returns true.
TEST(UserDefaults, MemoryBackEndReceivesEveryWriteAndCountsSynchronizations) {
    auto backend = std::make_shared<MemoryDefaultsBackend>(DefaultsDictionary{{"token", std::string("t0")}});
    UserDefaults defaults(backend);
    EXPECT_EQ(defaults.string("token"), "t0");
    defaults.set("t1", "token");
    EXPECT_EQ(std::get<std::string>(backend->saved().at("token")), "t1");
    EXPECT_EQ(backend->synchronizeCount(), 0);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(backend->synchronizeCount(), 2);
}

// Four threads write 50 distinct keys each, and each thread reads every value back straight after
// writing it.
TEST(UserDefaults, WritesFromOtherThreadsAreVisibleAtOnce) {
    UserDefaults defaults;
    constexpr int threads = 4;
    constexpr int perThread = 50;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&defaults, t] {
            for (int i = 0; i < perThread; ++i) {
                const std::string key = std::to_string(t) + "/" + std::to_string(i);
                defaults.set(i, key);
                EXPECT_EQ(defaults.integer(key), i); // read back on the writing thread, no synchronize
            }
        });
    }
    for (auto& writer : writers) writer.join();
    // 4 × 50 = 200 keys, none lost to concurrent writes.
    EXPECT_EQ(defaults.dictionaryRepresentation().size(), static_cast<std::size_t>(threads * perThread));
    // The last key written by the last thread.
    EXPECT_EQ(defaults.integer("3/49"), 49);
}

// The values stress the encoding: quotes and a newline, bytes that are not UTF-8 in a value and in
// a key, the smallest 64-bit integer, 2^53 + 1, which a double would round, 0.1, negative
// infinity, both booleans, bytes holding NUL and 0xFF, and empty bytes.
TEST(UserDefaults, FileRoundTripKeepsEveryKindForANewInstance) {
    ScratchDirectory directory;
    const DefaultsDictionary stored{
        {"tokenchat", std::string("eyJhbGciOi\"quoted\"\n")},
        {"notUtf8", std::string("\xff\xfe", 2)},
        {std::string("key\xc0", 4), std::string("value under a key that is not UTF-8")},
        {"customerID", std::numeric_limits<std::int64_t>::min()},
        {"LastMessageId", std::int64_t{9007199254740993}}, // not exact as a double
        {"ratio", 0.1},
        {"infinite", -std::numeric_limits<double>::infinity()},
        {"saveIsResolved", true},
        {"off", false},
        {"NotificationData", Bytes{'{', '}', 0x00, 0xFF}},
        {"empty", Bytes{}},
    };
    {
        UserDefaults writer(std::make_shared<FileDefaultsBackend>(directory.path()));
        for (const auto& [key, value] : stored) writer.set(value, key);
        // A key set and then removed must not come back in the new instance.
        writer.set("gone", "removed");
        writer.removeObject("removed");
        EXPECT_TRUE(writer.synchronize());
    }
    // A fresh instance over the same directory sees only what the file kept.
    UserDefaults reader(std::make_shared<FileDefaultsBackend>(directory.path()));
    EXPECT_EQ(reader.dictionaryRepresentation(), stored);

    // Only the store's own file is left: no temporary files.
    EXPECT_EQ(entriesIn(directory.path()), 1u);
}

// A value set again as it stands leaves the file alone; a new value, or the same text as another kind,
// is written.
TEST(UserDefaults, TheFileIsWrittenOnlyWhenAValueChanges) {
    ScratchDirectory directory;
    UserDefaults defaults(std::make_shared<FileDefaultsBackend>(directory.path()));
    // The file name comes from the back-end, so the test follows it if it changes.
    const auto file = directory.path() / FileDefaultsBackend::defaultFileName;
    defaults.set("t1", "tokenchat");
    defaults.set(std::int64_t{7}, "LastMessageId");
    ASSERT_TRUE(std::filesystem::exists(file));
    // With the file deleted, any later write shows itself by the file coming back.
    std::filesystem::remove(file);
    // Three rounds of the same values under the same kinds must write nothing.
    for (int round = 0; round < 3; ++round) {
        defaults.set("t1", "tokenchat");
        defaults.set(std::int64_t{7}, "LastMessageId");
    }
    EXPECT_FALSE(std::filesystem::exists(file)) << "an unchanged value was written again";
    // Text "7" differs from integer 7 by kind, so this counts as a change and is written.
    defaults.set("7", "LastMessageId");
    ASSERT_TRUE(std::filesystem::exists(file));
    // Reloading shows both values, with LastMessageId now of text kind.
    EXPECT_EQ(UserDefaults(std::make_shared<FileDefaultsBackend>(directory.path())).dictionaryRepresentation(),
              (DefaultsDictionary{{"tokenchat", std::string("t1")}, {"LastMessageId", std::string("7")}}));
    std::filesystem::remove(file);
    defaults.set("t2", "tokenchat");
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(UserDefaults, FileIsReadableByTheOwnerOnly) {
    ScratchDirectory directory;
    // A umask of 0 would let a file be created readable by everyone; the store must still create
    // it owner-only.
    const mode_t previous = ::umask(0); // even a permissive umask must not widen it
    // This back-end is built only to learn the file path.
    FileDefaultsBackend backend(directory.path());
    UserDefaults defaults(std::make_shared<FileDefaultsBackend>(directory.path()));
    defaults.set("secret", "token");
    ::umask(previous);
    struct stat info {};
    ASSERT_EQ(::stat(backend.filePath().c_str(), &info), 0);
    // 07777 keeps the permission bits, including setuid, setgid and sticky, and drops the file
    // type.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// Each case plants damaged contents; the store must start from what it can read and then overwrite
// the file.
TEST(UserDefaults, UnreadableFileStartsEmptyAndKeepsWhatItCanRead) {
    const std::string goodEntry = R"({"key":"kept","kind":"integer","value":7})";
    // In the last case seven entries are malformed: a bare number, a missing kind, a boolean given
    // as text, an integer with a fraction, data that does not decode, an unknown kind, and no key.
    // Only goodEntry survives, so the expected count is 1.
    const struct {
        const char* what;
        std::string contents;
        std::size_t expectedCount;
    } cases[] = {
        {"empty file", "", 0},
        {"not JSON", "not json at all", 0},
        {"truncated", R"({"version":1,"values":[{"key":"a","kind":"bool","val)", 0},
        {"binary", std::string("\x00\xff\x10\x80", 4), 0},
        {"wrong top level", "[1,2,3]", 0},
        {"values not a list", R"({"version":1,"values":5})", 0},
        {"bad entries beside a good one",
         R"({"version":1,"values":[7,{"key":"a"},{"key":"b","kind":"bool","value":"yes"},)"
         R"({"key":"c","kind":"integer","value":1.5},{"key":"d","kind":"data","value":"@@"},)"
         R"({"key":"e","kind":"unknown","value":1},{"kind":"text","value":"no key"},)" +
             goodEntry + "]}",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory directory;
        // A scratch back-end that only yields the file path for planting contents.
        FileDefaultsBackend probe(directory.path());
        writeFile(probe.filePath(), c.contents);
        UserDefaults defaults(std::make_shared<FileDefaultsBackend>(directory.path()));
        EXPECT_EQ(defaults.dictionaryRepresentation().size(), c.expectedCount);
        // The store goes on working and replaces the unreadable file with a good one.
        defaults.set("fresh", "after");
        // A second instance proves that the new write replaced the damaged file while keeping
        // every readable entry.
        UserDefaults again(std::make_shared<FileDefaultsBackend>(directory.path()));
        EXPECT_EQ(again.string("after"), "fresh");
        EXPECT_EQ(again.dictionaryRepresentation().size(), c.expectedCount + 1);
    }
}

TEST(UserDefaults, MissingDirectoryStartsEmptyAndReportsThatNothingWasKept) {
    ScratchDirectory directory;
    // The directory is never created, so no file can be written.
    UserDefaults defaults(std::make_shared<FileDefaultsBackend>(directory / "absent"));
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
    defaults.set("v", "k");
    // The value still reads back from memory even though it was never written to disk.
    EXPECT_EQ(defaults.string("k"), "v"); // still visible in memory
    // false reports that the back-end could not keep the values.
    EXPECT_FALSE(defaults.synchronize());
}

namespace {

// Ways to make the next write of the defaults file fail while the old file stays where it is (for a folder
// replaced by a file: set aside, to come back when the folder does).
enum class WriteFailure { readOnlyDirectory, fileSizeLimit, folderReplacedByFile };

// Provokes the failure for its lifetime.
class ScopedWriteFailure {
  public:
    // 0500 removes the owner's write permission. Alternatively the folder is renamed to a sibling
    // and a plain file put in its place, or the file-size limit is set to 256 bytes.
    ScopedWriteFailure(WriteFailure kind, const std::filesystem::path& directory) : kind_(kind), directory_(directory) {
        if (kind_ == WriteFailure::readOnlyDirectory) {
            ::chmod(directory_.c_str(), 0500);
        } else if (kind_ == WriteFailure::folderReplacedByFile) {
            std::filesystem::rename(directory_, setAside());
            writeFile(directory_, "a file where the folder was");
        } else {
            limit_.emplace(256);
        }
    }
    // The size limit needs no step here: limit_ is an optional member, and its destructor ends the
    // limit.
    ~ScopedWriteFailure() {
        if (kind_ == WriteFailure::readOnlyDirectory) {
            ::chmod(directory_.c_str(), 0700);
        } else if (kind_ == WriteFailure::folderReplacedByFile) {
            // The placeholder file must be removed before the folder can be renamed back to its
            // path.
            std::filesystem::remove(directory_);
            std::filesystem::rename(setAside(), directory_);
        }
    }

  private:
    // The sibling path, the folder's name with ".aside" appended.
    std::filesystem::path setAside() const { return directory_.string() + ".aside"; }

    WriteFailure kind_;
    std::filesystem::path directory_;
    std::optional<ScopedFileSizeLimit> limit_;
};

} // namespace

class UserDefaultsFailedWrite : public ::testing::TestWithParam<WriteFailure> {
  protected:
    void SetUp() override {
        // Root ignores directory permissions, so the write would succeed and the case would prove
        // nothing.
        if (GetParam() == WriteFailure::readOnlyDirectory && ::geteuid() == 0)
            GTEST_SKIP() << "running as root, a read-only directory does not stop the write";
    }
    // Counts log lines that begin with the given text, to check that each message appears once per
    // episode.
    static std::size_t linesStarting(const ScopedLogCapture& log, std::string_view start) {
        const auto lines = log.lines();
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); }));
    }

    // Every test gets a fresh directory.
    ScratchDirectory directory;
};

TEST_P(UserDefaultsFailedWrite, LeavesThePreviousFileWhole) {
    UserDefaults defaults(std::make_shared<FileDefaultsBackend>(directory.path()));
    defaults.set("old token", "token");
    // Used only for its file path.
    const FileDefaultsBackend probe(directory.path());
    const std::string before = readFile(probe.filePath());
    {
        ScopedWriteFailure failing(GetParam(), directory.path());
        // 4096 bytes exceeds the 256-byte limit, so the size-limit case fails like the other two.
        defaults.set(std::string(4096, 'n'), "token");
        EXPECT_FALSE(defaults.synchronize());
    }
    EXPECT_EQ(readFile(probe.filePath()), before);
    // A temporary file written during the failed attempt must not be left behind.
    EXPECT_EQ(entriesIn(directory.path()), 1u); // the temporary file was removed
    UserDefaults reader(std::make_shared<FileDefaultsBackend>(directory.path()));
    EXPECT_EQ(reader.string("token"), "old token");
}

// While the file cannot be written the store goes on with what callers set, says so once, and the first write
// after the folder heals keeps everything current, even a write that changes nothing.
TEST_P(UserDefaultsFailedWrite, GoesOnInMemorySaysSoOnceAndKeepsEverythingAtTheFirstWriteAfterHealing) {
    ScopedLogCapture log;
    UserDefaults defaults(std::make_shared<FileDefaultsBackend>(directory.path()));
    defaults.set("old token", "token");
    defaults.set("customer", "removed later");
    // The opening words of the line logged when a write fails.
    const std::string failedLine = "The settings could not be kept";
    const DefaultsDictionary current{{"token", std::string(4096, 'n')}, {"customerID", std::int64_t{42}}};
    // Two episodes show that the failure message is logged once per episode, not once per failed
    // write.
    for (int episode = 1; episode <= 2; ++episode) {
        SCOPED_TRACE(episode);
        {
            ScopedWriteFailure failing(GetParam(), directory.path());
            for (int round = 0; round < 5; ++round) {
                defaults.set(current.at("token"), "token");
                defaults.set(current.at("customerID"), "customerID");
                defaults.removeObject("removed later");
                EXPECT_FALSE(defaults.synchronize());
            }
            EXPECT_EQ(defaults.dictionaryRepresentation(), current) << "the widget goes on with what it set";
            // The count is cumulative, so after episode 2 it must be 2.
            EXPECT_EQ(linesStarting(log, failedLine), static_cast<std::size_t>(episode)) << "once per episode";
        }
        // Nothing changes, yet the write is made: the file was behind.
        EXPECT_FALSE(defaults.set(current.at("token"), "token"));
        EXPECT_EQ(linesStarting(log, "The settings are kept again"), static_cast<std::size_t>(episode));
        EXPECT_EQ(UserDefaults(std::make_shared<FileDefaultsBackend>(directory.path())).dictionaryRepresentation(),
                  current);
        // The recovering write leaves no temporary file.
        EXPECT_EQ(entriesIn(directory.path()), 1u);
        EXPECT_TRUE(defaults.synchronize());
        // Puts the key back so that the next episode has a removal to make again.
        defaults.set("customer", "removed later");
    }
    // Log lines must never hold the contents of a value; the 4096 'n' characters must not appear
    // in any of them.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("nnnn"), std::string::npos) << "no value is printed";
}

// A log-out removes the customer's values while the file cannot be written: they are not left kept in it
// meanwhile (a kill then would bring the logged-out customer back), and what stays is kept once it can be.
TEST_P(UserDefaultsFailedWrite, ARemovedValueIsNotLeftKeptWhileTheFileCannotBeWritten) {
    UserDefaults defaults(std::make_shared<FileDefaultsBackend>(directory.path()));
    // What stays is larger than the file-size limit lets through.
    const std::string device(4096, 'd');
    defaults.set("old customer's token", "token");
    defaults.set(device, "deviceToken");
    {
        ScopedWriteFailure failing(GetParam(), directory.path());
        // With mustNotStayKept, the removal reports true and the removed token is absent from the
        // file even while writes fail.
        EXPECT_TRUE(defaults.removeObject("token", UserDefaults::Removal::mustNotStayKept));
        EXPECT_FALSE(UserDefaults(std::make_shared<FileDefaultsBackend>(directory.path())).object("token"))
            << "the removed token is still kept";
        // The other values stay in memory.
        EXPECT_EQ(defaults.string("deviceToken"), device);
    }
    // Once writes work again, setting the unchanged value writes the current dictionary.
    defaults.set(device, "deviceToken");
    const UserDefaults reader(std::make_shared<FileDefaultsBackend>(directory.path()));
    EXPECT_EQ(reader.dictionaryRepresentation(), (DefaultsDictionary{{"deviceToken", device}}));
}

// Any other removal (a caption sent) waits: the file stays as it was, with every value a kill must not lose,
// through later writes that fail too, and the first write that succeeds keeps the removal. A removal that must
// not stay kept still takes the file, even of a key that left memory by one that waited.
TEST_P(UserDefaultsFailedWrite, ARemovalThatMayWaitLeavesTheFileWholeUntilAWriteSucceeds) {
    UserDefaults defaults(std::make_shared<FileDefaultsBackend>(directory.path()));
    // Larger than the file-size limit lets through.
    const std::string token(4096, 't');
    defaults.set(token, "token");
    defaults.set(42, "customerID");
    defaults.set("A caption", "messageStr");
    const FileDefaultsBackend probe(directory.path());
    const std::string before = readFile(probe.filePath());
    {
        ScopedWriteFailure failing(GetParam(), directory.path());
        // A removal under the default policy reports true and leaves memory at once, but the file
        // is left as it was.
        EXPECT_TRUE(defaults.removeObject("messageStr"));
        EXPECT_FALSE(defaults.object("messageStr"));
        // Changing the value and setting it back writes nothing that reaches the file, because
        // writes still fail.
        defaults.set(43, "customerID");
        defaults.set(42, "customerID");
        EXPECT_FALSE(defaults.synchronize());
    }
    EXPECT_EQ(readFile(probe.filePath()), before) << "a kill now would lose what the file kept";
    // The first write that succeeds keeps the earlier removal as well as the new value.
    defaults.set(7, "LastMessageId");
    EXPECT_EQ(UserDefaults(std::make_shared<FileDefaultsBackend>(directory.path())).dictionaryRepresentation(),
              (DefaultsDictionary{{"token", token}, {"customerID", std::int64_t{42}}, {"LastMessageId", std::int64_t{7}}}));

    // What stays is larger than the file-size limit lets through, so that the removal that waits is not kept.
    defaults.set(std::string(4096, 'd'), "deviceToken");
    // The failure lasts to the end of the test.
    ScopedWriteFailure failing(GetParam(), directory.path());
    defaults.removeObject("token");
    // Memory already lost the key in the removal above, so this call reports false, yet the token
    // must still leave the file.
    EXPECT_FALSE(defaults.removeObject("token", UserDefaults::Removal::mustNotStayKept));
    EXPECT_FALSE(UserDefaults(std::make_shared<FileDefaultsBackend>(directory.path())).object("token"))
        << "the removed token is still kept";
}

INSTANTIATE_TEST_SUITE_P(Failures, UserDefaultsFailedWrite,
                         ::testing::Values(WriteFailure::readOnlyDirectory, WriteFailure::fileSizeLimit,
                                           WriteFailure::folderReplacedByFile),
                         [](const auto& info) {
                             switch (info.param) {
                             case WriteFailure::readOnlyDirectory: return "ReadOnlyDirectory";
                             case WriteFailure::fileSizeLimit: return "FileSizeLimit";
                             case WriteFailure::folderReplacedByFile: return "FolderReplacedByFile";
                             }
                             // Keeps a value returned on every path after the switch.
                             return "";
                         });

TEST(UserDefaults, StandardStoreTakesTheInstalledBackEndAndResets) {
    zorvane::testing::TestEnvironment env;
    ScratchDirectory directory;
    {
        // The seed instance writes the file and is destroyed before the standard store reads it.
        UserDefaults seed(std::make_shared<FileDefaultsBackend>(directory.path()));
        seed.set("abc", "saveChannelID");
    }
    // After a back-end is installed, the standard store reads the values that back-end holds.
    UserDefaults::standard().setBackend(std::make_shared<FileDefaultsBackend>(directory.path()));
    EXPECT_EQ(UserDefaults::standard().string("saveChannelID"), "abc");

    auto memory = std::make_shared<MemoryDefaultsBackend>();
    // Switching to an empty memory back-end drops the values that came from the file.
    UserDefaults::standard().setBackend(memory);
    EXPECT_FALSE(UserDefaults::standard().object("saveChannelID").has_value());
    // The standard store's synchronize reaches the installed back-end, which counts it.
    UserDefaults::standard().synchronize();
    EXPECT_EQ(memory->synchronizeCount(), 1);

    // With no back-end the standard store is empty.
    UserDefaults::standard().setBackend(nullptr);
    EXPECT_TRUE(UserDefaults::standard().dictionaryRepresentation().empty());
}
