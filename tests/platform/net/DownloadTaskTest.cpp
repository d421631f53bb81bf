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
// broken.
TEST_F(NetTest, ADownloadThatCannotBeWrittenIsAnIoFailureNotANetworkOne) {
    env.useTransport(transport);
    for (const char* path : {"/large", "/large-stream"}) {
        SCOPED_TRACE(path);
        int calls = 0;
        std::optional<Error> failure;
        bool located = false;
        auto task = URLSession::shared().downloadTask(
            server.url(path), [&](const std::optional<URL>& location, const std::optional<HTTPURLResponse>&,
                                  const std::optional<Error>& error) {
                ++calls;
                failure = error;
                located = location.has_value();
            });
        {
            // Far below the body's 4096 bytes; the empty download file is still made.
            ScopedFileSizeLimit full(512);
            task->resume();
            ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, ErrorKind::io) << failure->message;
        EXPECT_FALSE(located);
        EXPECT_EQ(calls, 1);
    }
}

} // namespace
} // namespace zorvane::testing
