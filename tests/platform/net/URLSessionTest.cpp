/*
 * Exercises URLSession's data and download tasks against the loopback server. The fixture's
 * session() builds each session with a 1024-byte body limit, a five-second time limit and a
 * scratch directory as its temporary directory, so download files can be checked on disk. Tasks
 * send nothing until resume is called, and each completion gets optional data or a location, a
 * response and an error. The download tests check that a file exists only while its completion
 * runs, and that failed or abandoned downloads leave none behind.
 */
#include "platform/net/NetTestSupport.h"

#include "platform/foundation/FileManager.h"
#include "support/ScratchDirectory.h"
#include "platform/net/URLSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zorvane::testing {
namespace {

class URLSessionTest : public NetTest {
  protected:
    // Returns a new URLSession on each call, sharing the fixture's transport and scratch
    // directory.
    URLSession session() {
        URLSessionConfiguration configuration;
        configuration.limits.maximumBodySize = 1024;
        configuration.limits.timeout = 5;
        configuration.temporaryDirectory = scratch.path();
        return URLSession(configuration, transport);
    }

    // True when no file at all remains in the scratch directory, which is how the tests check that
    // downloads cleaned up.
    bool scratchIsEmpty() const { return std::filesystem::is_empty(scratch.path()); }

    ScratchDirectory scratch;
};

TEST_F(URLSessionTest, ADownloadLandsInATemporaryFileRemovedAfterItsCompletion) {
    int calls = 0;
    std::filesystem::path seen;
    std::optional<Bytes> contents;
    std::optional<int> status;
    auto task = session().downloadTask(server.url("/json"), [&](const std::optional<URL>& location,
                                                                const std::optional<HTTPURLResponse>& response,
                                                                const std::optional<Error>& error) {
        ++calls;
        EXPECT_TRUE(env.loop().isMainThread());
        EXPECT_FALSE(error.has_value());
        ASSERT_TRUE(location.has_value());
        seen = location->path();
        // The file is read inside the completion, because it is gone once the completion returns.
        contents = FileManager::defaultManager().contents(seen);
        if (response) status = response->statusCode;
    });
    // Creating the task sends nothing; only resume does.
    EXPECT_EQ(server.requestCount(), 0u);
    task->resume();
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    EXPECT_EQ(status, 200);
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(std::string(contents->begin(), contents->end()), R"({"ok":true,"n":7})");
    // The file was placed in the configured temporary directory.
    EXPECT_EQ(seen.parent_path(), scratch.path());
    // Once the completion has returned, the file is removed.
    EXPECT_FALSE(std::filesystem::exists(seen));
    EXPECT_EQ(calls, 1);
}

TEST_F(URLSessionTest, ADownloadKilledWithItsProcessLeavesNoFileAfterTheNextStarts) {
    // What a process killed mid-download leaves: its id is no process now (beyond any pid_max).
    const auto abandoned = scratch / "zorvane-download-99999999-Xa1b2c";
    std::ofstream(abandoned) << "half a file";
    // A file not named like a download file must survive the cleanup.
    const auto unrelated = scratch / "notes.txt";
    std::ofstream(unrelated) << "kept";
    int calls = 0;
    session().downloadTask(server.url("/json"), [&](const std::optional<URL>&, const std::optional<HTTPURLResponse>&,
                                                    const std::optional<Error>&) { ++calls; })->resume();
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    // Starting a download removed the leftover file of the dead process.
    EXPECT_FALSE(std::filesystem::exists(abandoned));
    EXPECT_TRUE(std::filesystem::exists(unrelated));
}

TEST_F(URLSessionTest, FailedDownloadsReportNoFileAndLeaveNone) {
    struct Case {
        const char* name;
        std::string path;
        ErrorKind error;
    };
    // /large passes the 1024-byte limit, /truncated ends early, and the ftp URL is refused before
    // sending; all three fail as network errors.
    for (const Case& c : std::vector<Case>{{"past the size limit", "/large", ErrorKind::network},
                                           {"truncated", "/truncated", ErrorKind::network},
                                           {"not http", "ftp://127.0.0.1/file", ErrorKind::network}}) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        std::optional<Error> failure;
        bool hadLocation = true;
        auto task = session().downloadTask(c.path.starts_with("/") ? server.url(c.path) : c.path,
                                           [&](const std::optional<URL>& location, const std::optional<HTTPURLResponse>&,
                                               const std::optional<Error>& error) {
                                               ++calls;
                                               hadLocation = location.has_value();
                                               failure = error;
                                           });
        task->resume();
        ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
        EXPECT_FALSE(hadLocation);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind, c.error);
        // No partial file is left behind.
        EXPECT_TRUE(scratchIsEmpty());
    }
}

TEST_F(URLSessionTest, DataTasksReturnBytesAndCancelEndsThemOnce) {
    std::optional<Bytes> bytes;
    int calls = 0, cancelledCalls = 0;
    std::optional<Error> cancelled;
    auto s = session();
    s.dataTask(server.url("/json"), [&](const std::optional<Bytes>& data, const std::optional<HTTPURLResponse>&,
                                        const std::optional<Error>&) {
         ++calls;
         bytes = data;
     })->resume();
    auto slow = s.dataTask(server.url("/slow"), [&](const std::optional<Bytes>&, const std::optional<HTTPURLResponse>&,
                                                    const std::optional<Error>& error) {
        ++cancelledCalls;
        cancelled = error;
    });
    slow->resume();
    // Waits until the first task has finished and the slow one has reached the server, so the
    // cancel hits a request in flight.
    ASSERT_TRUE(waitUntil([&] { return calls > 0 && server.requestCount() == 2; }));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), R"({"ok":true,"n":7})");

    slow->cancel();
    ASSERT_TRUE(waitUntil([&] { return cancelledCalls > 0; }));
    // Counting again after drainTransport catches a second completion of the cancelled task.
    drainTransport();
    EXPECT_EQ(cancelledCalls, 1);
    EXPECT_EQ(cancelled->kind, ErrorKind::cancelled);
}

TEST_F(URLSessionTest, ReadContentsBlocksForTheBodyOfASuccessfulReply) {
    auto s = session();
    auto bytes = s.readContents(server.url("/json"));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), R"({"ok":true,"n":7})");
    // readContents gives nothing for a 500 reply, for a body over 1024 bytes, or for a file URL.
    EXPECT_FALSE(s.readContents(server.url("/500")).has_value());
    EXPECT_FALSE(s.readContents(server.url("/large")).has_value());
    EXPECT_FALSE(s.readContents("file:///etc/hostname").has_value());
}

TEST_F(URLSessionTest, FileTransfersHaveNoTotalTimeLimitButFailWhenTheyStallOrPassTheSizeLimit) {
    // The defaults: no total time, a stall rule of 1 KB/s over 30 s, files up to at least 512 MiB.
    const URLSessionConfiguration defaults;
    EXPECT_EQ(defaults.limits.timeout, 0);
    EXPECT_EQ(defaults.limits.stallBytesPerSecond, 1024);
    EXPECT_EQ(defaults.limits.stallSeconds, 30);
    EXPECT_GE(defaults.limits.maximumBodySize, 512ull * 1024 * 1024);

    server.script("/endless", LoopbackServer::Scripted{.behaviour = LoopbackServer::Scripted::Behaviour::endless,
                                                       .contentType = "application/pdf"});
    URLSessionConfiguration configuration;
    configuration.limits.stallBytesPerSecond = 1000;
    configuration.limits.stallSeconds = 1;
    // 256 KiB is 262144 bytes, the number in the expected message.
    configuration.limits.maximumBodySize = 256 * 1024;
    configuration.temporaryDirectory = scratch.path();
    const URLSession small(configuration, transport);
    const struct {
        const char* path;
        const char* failure;
    } cases[] = {{"/slow", "The transfer stalled."}, {"/endless", "The reply passes the size limit of 262144 bytes."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::optional<Error> failure;
        bool hadLocation = true;
        small.downloadTask(server.url(c.path), [&](const std::optional<URL>& location, const std::optional<HTTPURLResponse>&,
                                                   const std::optional<Error>& error) {
                 hadLocation = location.has_value();
                 // A completion without an error stores a placeholder, so the wait still ends and
                 // the message check fails instead of waiting out the time limit.
                 failure = error ? error : Error{ErrorKind::other, "none"};
             })->resume();
        ASSERT_TRUE(waitUntil([&] { return failure.has_value(); }));
        EXPECT_FALSE(hadLocation);
        EXPECT_EQ(failure->message, c.failure);
        EXPECT_TRUE(scratchIsEmpty());
    }
}

} // namespace
} // namespace zorvane::testing
