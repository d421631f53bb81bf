// A store file of the previous version, whose record of text failures has no column for a text refused before it
// went, opened while the disk refuses every write, so that the column cannot be added: the failures it holds are
// read with their reasons all the same, and once the disk takes writes again the column is added in the same
// process, by the retry or by the next write, whichever comes first, with every row kept; a failure written then
// keeps its reason.
#include "store/StoreFixture.h"
#include "support/ReadOnlyFolder.h"
#include "support/WriteFaults.h"

#include <optional>
#include <tuple>

using namespace zorvane;
using zorvane::testing::ReadOnlyFolder;
using zorvane::testing::StoreTest;
using zorvane::testing::WriteFaults;

namespace {

enum class Refusal {
    diskFull,
    // The folder and the file in it: SQLite opens the file read-only.
    folderAndFile,
    file,
    // The folder alone: the file opens for writing, and no journal can be made beside it.
    folder,
};

struct RefusedOpening {
    const char* name;
    Refusal refusal;
};

const RefusedOpening openings[] = {{"DiskFull", Refusal::diskFull},
                                   {"FolderAndFileReadOnly", Refusal::folderAndFile},
                                   {"FileReadOnly", Refusal::file},
                                   {"FolderReadOnly", Refusal::folder}};

// Named in test lists by their names, not their bytes.
void PrintTo(const RefusedOpening& opening, std::ostream* out) { *out << opening.name; }

// Each refusal, with the retry or a write the first to find the disk taking writes again.
class OlderTextFailuresTest : public StoreTest,
                              public ::testing::WithParamInterface<std::tuple<RefusedOpening, bool>> {
  protected:
    OlderTextFailuresTest() : StoreTest({.manualWorkers = true}) {}

    void refuse(Refusal refusal) {
        switch (refusal) {
        case Refusal::diskFull: return faults.failEveryWrite(WriteFaults::Kind::full);
        case Refusal::folderAndFile: readOnly.emplace(dir.path()); break;
        case Refusal::file: readOnly.emplace(path(), ReadOnlyFolder::Alone{}); break;
        case Refusal::folder: readOnly.emplace(dir.path(), ReadOnlyFolder::Alone{}); break;
        }
        ASSERT_TRUE(readOnly->made()) << "the disk could not be made to refuse";
    }
    void giveBack() {
        faults.heal();
        readOnly.reset();
    }
    // Lets `seconds` pass on the clock and runs the retries that fell due; how many ran.
    std::size_t retriesAfter(double seconds) {
        env.advance(seconds);
        env.runUntilIdle();
        return env.workers().runAll();
    }
    bool hasTheColumn() const {
        return count("SELECT COUNT(*) FROM pragma_table_info('TEXTFAILURES') WHERE name = 'beforeItWent'") == 1;
    }

    WriteFaults faults{env.documents().path().string()};
    std::optional<ReadOnlyFolder> readOnly;
};

// The failure the previous version kept, as it reads: refused at the text's own close.
const DatabaseChat::TextFailure earlier{
    .cause = "too long for the server", .bytes = 3000, .sendingAgainCannotHelp = true, .onATooBigCloseAlone = true};
const DatabaseChat::TextFailure later{.cause = "over the limit learned",
                                      .bytes = 5000,
                                      .sendingAgainCannotHelp = false,
                                      .onATooBigCloseAlone = true,
                                      .refusedBeforeItWent = true};

void expectKept(const std::map<std::string, DatabaseChat::TextFailure>& read, const std::string& id,
                const DatabaseChat::TextFailure& failure) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(read.contains(id)) << "not read";
    const auto& kept = read.at(id);
    EXPECT_EQ(kept.cause, failure.cause);
    EXPECT_EQ(kept.bytes, failure.bytes);
    EXPECT_EQ(kept.sendingAgainCannotHelp, failure.sendingAgainCannotHelp);
    EXPECT_EQ(kept.onATooBigCloseAlone, failure.onATooBigCloseAlone);
    EXPECT_EQ(kept.refusedBeforeItWent, failure.refusedBeforeItWent);
}

TEST_P(OlderTextFailuresTest, ItsFailuresAreReadAndTheColumnIsAddedOnceTheDiskTakesWrites) {
    const auto& [opening, retryFirst] = GetParam();
    ASSERT_TRUE(inspect()->executeStatements(
        "DROP TABLE TEXTFAILURES; CREATE TABLE TEXTFAILURES (tempChatId TEXT PRIMARY KEY, cause TEXT, "
        "bytes INTEGER, cannotHelp INTEGER, tooBigCloseAlone INTEGER); "
        "INSERT INTO TEXTFAILURES VALUES ('EARLIER', 'too long for the server', 3000, 1, 1)"));
    // Opened as a process started afresh opens it, the disk refusing.
    StoreConnection::invalidateAll();
    ASSERT_NO_FATAL_FAILURE(refuse(opening.refusal));
    store = std::make_unique<DatabaseChat>();
    EXPECT_FALSE(store->tryCreateChatDatabase().ok()) << "the column was added";
    expectKept(store->recordedTextFailures(), "EARLIER", earlier);

    giveBack();
    if (retryFirst) {
        EXPECT_EQ(retriesAfter(StoreConnection::retryDelay), 1u);
        EXPECT_TRUE(hasTheColumn());
        EXPECT_EQ(count("SELECT COUNT(*) FROM TEXTFAILURES"), 1);
        expectKept(store->recordedTextFailures(), "EARLIER", earlier);
    }
    store->failUnsentMessage("LATER", later);
    EXPECT_TRUE(hasTheColumn());
    EXPECT_EQ(count("SELECT COUNT(*) FROM TEXTFAILURES"), 2);

    // As the next process reads them.
    StoreConnection::invalidateAll();
    DatabaseChat next;
    EXPECT_TRUE(next.tryCreateChatDatabase().ok());
    const auto read = next.recordedTextFailures();
    EXPECT_EQ(read.size(), 2u);
    expectKept(read, "EARLIER", earlier);
    expectKept(read, "LATER", later);
    EXPECT_EQ(retriesAfter(120), 0u) << "still owed";
}

INSTANTIATE_TEST_SUITE_P(Refusals, OlderTextFailuresTest,
                         ::testing::Combine(::testing::ValuesIn(openings), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "RetryFirst" : "WriteFirst");
                         });

} // namespace
