// The file downloader against a loopback server, into a documents directory of the test's own.

#include "integration/ClientFixture.h"

#include "client/FileDownloader.h"
#include "entry/CustomerSession.h"
#include "platform/foundation/FileManager.h"
#include "support/ScratchDirectory.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace zorvane::testing {
namespace {

namespace fs = std::filesystem;
using Scripted = LoopbackServer::Scripted;

// Fixture that points FileManager at a Documents folder inside a scratch directory and scripts
// three paths: a PDF body, a 404 with text, and a closed connection.
class FileDownloaderTest : public ClientTest {
  protected:
    FileDownloaderTest() {
        // Inside a folder of its own, so that a file written beside the documents directory shows too.
        fs::create_directories(documents);
        // Downloads are written under this folder rather than under the usual documents root.
        FileManager::defaultManager().setDocumentsRoot(documents);
        server.script("/report", Scripted{.contentType = "application/pdf", .body = "%PDF-1.7 report"});
        server.script("/missing", Scripted{.status = 404, .contentType = "text/plain", .body = "not here"});
        server.script("/gone", Scripted{.behaviour = Scripted::Behaviour::close});
    }

    // Starts the download and waits for the line that ends it.
    void download(const std::string& name, const std::string& url) {
        // The downloader is a temporary that is destroyed before the wait, yet the wait still
        // expects the download to log its ending.
        const std::size_t before = endings();
        FileDownloader().DownlondFromUrl(name, url);
        ASSERT_TRUE(waitUntil([&] { return endings() > before; }));
        env.runUntilIdle();
    }
    // Counts every log line that ends a download, so two downloads with the same outcome can still
    // be told apart.
    std::size_t endings() const {
        std::size_t count = 0;
        for (const auto& line : log.lines())
            if (line.starts_with("Error creating a file ") || line.starts_with("Error took place while downloading") ||
                line.starts_with("Successfully downloaded"))
                ++count;
        return count;
    }
    static std::string read(const fs::path& path) {
        // A file that does not exist reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Every file under the scratch directory, relative to it.
    std::set<std::string> filesUnderScratch() const {
        std::set<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(scratch.path()))
            if (entry.is_regular_file()) out.insert(fs::relative(entry.path(), scratch.path()).string());
        return out;
    }

    // scratch is declared before documents because members initialize in declaration order and
    // documents is built from scratch.
    ScratchDirectory scratch;
    const fs::path documents = scratch / "Documents";
    LoopbackServer server;
};

TEST_F(FileDownloaderTest, AnyStatusStoresItsBodyUnderTheGivenName) {
    download("report.pdf", server.url("/report"));
    EXPECT_TRUE(logContains("Successfully downloaded. Status code: 200"));
    EXPECT_EQ(read(documents / "report.pdf"), "%PDF-1.7 report");

    // A 404 is also logged as a successful download and its body stored.
    download("missing.txt", server.url("/missing"));
    EXPECT_TRUE(logContains("Successfully downloaded. Status code: 404"));
    EXPECT_EQ(read(documents / "missing.txt"), "not here");
    EXPECT_EQ(server.requests().front().method, "GET");
}

TEST_F(FileDownloaderTest, AnExistingFileIsNeverReplaced) {
    download("report.pdf", server.url("/report"));
    // The second download under the same name fails to create its file, and the first file's
    // content stays.
    download("report.pdf", server.url("/missing"));
    EXPECT_TRUE(logContains("Error creating a file "));
    EXPECT_EQ(read(documents / "report.pdf"), "%PDF-1.7 report");
}

TEST_F(FileDownloaderTest, NoReplyLeavesNoFile) {
    // A connection closed without a reply leaves no file anywhere in the scratch directory.
    download("gone.bin", server.url("/gone"));
    EXPECT_TRUE(logContains("Error took place while downloading a file. Error description: %@ Optional(\""));
    EXPECT_TRUE(filesUnderScratch().empty());
}

TEST_F(FileDownloaderTest, NamesFromOutsideStayOneFileInsideTheDocumentsDirectory) {
    // The store's file exists already; a download may not take its name.
    { std::ofstream(documents / "Kestrune.db") << "database"; }
    // The names cover parent steps, a nested path, "..", an empty name, an absolute path, the
    // store's own name, and a variant of it in another case with a suffix.
    const char* names[] = {"../escape.txt", "../../etc/passwd", "a/b.txt", "..", "", "/abs.txt", "Kestrune.db",
                           "KESTRUNE.DB-wal"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        download(name, server.url("/report"));
        // safeComponent gives the name each download lands under: a single path component that is
        // never "..".
        const std::string safe = FileManager::safeComponent(name);
        EXPECT_EQ(safe.find('/'), std::string::npos);
        EXPECT_NE(safe, "..");
        EXPECT_EQ(read(documents / safe), "%PDF-1.7 report");
    }
    EXPECT_EQ(read(documents / "Kestrune.db"), "database");
    for (const auto& file : filesUnderScratch()) {
        EXPECT_TRUE(file.starts_with("Documents/")) << file;
        EXPECT_EQ(fs::path(file).parent_path(), "Documents") << file;
    }
    // Eight names plus the store file make nine files, so no two names fell onto the same file and
    // none landed outside Documents.
    EXPECT_EQ(filesUnderScratch().size(), 1u + std::size(names)) << "one file per name, next to the store's";
}

// A download goes with the customer it was started for: a log-out cancels it at once, and nothing of it is
// written, though the server would still answer.
TEST_F(FileDownloaderTest, ALogOutCancelsADownloadUnderWay) {
    server.script("/slow", Scripted{.behaviour = Scripted::Behaviour::hold});
    const std::size_t before = endings();
    FileDownloader().DownlondFromUrl("slow.pdf", server.url("/slow"));
    // The session is ended only once the request has reached the server, so the cancel hits a
    // download that is already under way.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    CustomerSession::endCurrent();
    ASSERT_TRUE(waitUntil([&] { return endings() > before; })) << "the download ran on after the log-out";
    EXPECT_TRUE(logContains("Error took place while downloading a file. Error description: %@ Optional(\""));
    EXPECT_FALSE(fs::exists(documents / "slow.pdf"));
}

TEST_F(FileDownloaderTest, TwoDownloadsInARowAreIndependent) {
    const std::size_t before = endings();
    FileDownloader downloader;
    downloader.DownlondFromUrl("one.pdf", server.url("/report"));
    downloader.DownlondFromUrl("two.txt", server.url("/missing"));
    // Both downloads from the one downloader must end, in either order, each with its own file.
    ASSERT_TRUE(waitUntil([&] { return endings() >= before + 2; }));
    env.runUntilIdle();
    EXPECT_EQ(read(documents / "one.pdf"), "%PDF-1.7 report");
    EXPECT_EQ(read(documents / "two.txt"), "not here");
}

} // namespace
} // namespace zorvane::testing
