#include "platform/net/NetTestSupport.h"

#include "platform/foundation/FileManager.h"
#include "platform/net/URLSession.h"
#include "support/ScopedFileSizeLimit.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zorvane::testing {
namespace {

// What a voice or file row does with a download: the shared session, a status it judges itself, and the
// temporary file moved into the documents directory inside the completion.
TEST_F(NetTest, SharedDownloadsReportTheStatusAndTheFileCanBeMovedOut) {
    env.useTransport(transport);
    struct Case {
        const char* path;
        int status;
        std::string body;
        std::string finalPath;
    };
    for (const Case& c : std::vector<Case>{{"/json", 200, R"({"ok":true,"n":7})", "/json"},
                                           {"/500", 500, "boom", "/500"},
                                           {"/redirect", 200, R"({"ok":true,"n":7})", "/json"}}) {
        SCOPED_TRACE(c.path);
        const auto destination = env.documents() / "copy";
        std::filesystem::remove(destination);
        int calls = 0;
        std::optional<HTTPURLResponse> reply;
        bool moved = false;
        auto task = URLSession::shared().downloadTask(
            server.url(c.path), [&](const std::optional<URL>& location, const std::optional<HTTPURLResponse>& response,
                                    const std::optional<Error>& error) {
                ++calls;
                EXPECT_FALSE(error);
                reply = response;
                if (location) moved = static_cast<bool>(FileManager::defaultManager().moveItem(location->path(), destination));
            });
        task->resume();
        ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->statusCode, c.status);
        EXPECT_EQ(reply->url, server.url(c.finalPath));
        ASSERT_TRUE(moved);
        auto contents = FileManager::defaultManager().contents(destination);
        EXPECT_EQ(std::string(contents->begin(), contents->end()), c.body);
        EXPECT_EQ(calls, 1);
    }
}

// A download that cannot be written on its way in (a full disk: here a file size limit makes the write fail
// as one does) is told apart from a network failure, so that whoever asked does not take the address for
// broken. One allowed to go on in memory does so instead (the write that failed left part of the body in the
// file, read back) and brings the whole body without a file, unless it passes the memory it may take.
TEST_F(NetTest, ADownloadThatCannotBeWrittenGoesOnInMemoryWithinItsBoundElseIsAnIoFailure) {
    env.useTransport(transport);
    std::optional<Bytes> expected;
    URLSession::shared()
        .dataTask(server.url("/large"),
                  [&](const std::optional<Bytes>& data, const std::optional<HTTPURLResponse>&,
                      const std::optional<Error>&) { expected = data.value_or(Bytes{}); })
        ->resume();
    ASSERT_TRUE(waitUntil([&] { return expected.has_value(); }));
    ASSERT_EQ(expected->size(), LoopbackServer::largeBodySize);
    struct Case {
        const char* path;
        std::uint64_t memoryBytes; // 0: a plain download
        bool inMemory;             // else an io failure
    };
    for (const Case& c : {Case{"/large", 0, false}, Case{"/large-stream", 0, false}, Case{"/large", 8192, true},
                          Case{"/large-stream", 8192, true}, Case{"/large", 1000, false},
                          Case{"/large-stream", 1000, false}}) {
        SCOPED_TRACE(std::string(c.path) + " within " + std::to_string(c.memoryBytes));
        int calls = 0;
        std::optional<Bytes> held;
        std::optional<Error> failure;
        bool located = false;
        auto done = [&](const std::optional<URL>& location, std::optional<Bytes> bytes, const std::optional<Error>& error) {
            ++calls;
            held = std::move(bytes);
            failure = error;
            located = location.has_value();
        };
        auto task = c.memoryBytes == 0
                        ? URLSession::shared().downloadTask(
                              server.url(c.path),
                              [&](const std::optional<URL>& location, const std::optional<HTTPURLResponse>&,
                                  const std::optional<Error>& error) { done(location, std::nullopt, error); })
                        : URLSession::shared().downloadTask(
                              server.url(c.path), c.memoryBytes,
                              [&](const std::optional<URL>& location, std::optional<Bytes> bytes,
                                  const std::optional<HTTPURLResponse>&,
                                  const std::optional<Error>& error) { done(location, std::move(bytes), error); });
        {
            // Far below the body's 4096 bytes; the empty download file is still made.
            ScopedFileSizeLimit full(512);
            task->resume();
            ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
        }
        EXPECT_FALSE(located);
        EXPECT_EQ(calls, 1);
        if (c.inMemory) {
            EXPECT_FALSE(failure) << failure->message;
            ASSERT_TRUE(held);
            EXPECT_EQ(*held, *expected);
        } else {
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->kind, ErrorKind::io) << failure->message;
            EXPECT_FALSE(held);
        }
    }
}

} // namespace
} // namespace zorvane::testing
