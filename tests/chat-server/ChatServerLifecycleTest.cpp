/*
 * Runs the chat server over real sockets to check its lifecycle. It covers stopping and restarting
 * one server object, keep-alive reuse, refusing oversized bodies and garbage, the connection cap,
 * idle timeouts, loopback-only binding, reporting a busy port, and carrying a data folder's state
 * across a restart. Fixture tests use ServerFixture's server, port and token helper. Their
 * startServer(config) brings up a server built from that ServerConfig and moves port to where it
 * now listens. The ChatServerStartTest cases build, start and stop their own ChatServer objects
 * instead.
 */
#include "ServerFixture.h"

#include "platform/foundation/UUID.h"
#include "platform/json/RecordCoder.h"
#include "records/ConversationsByUUID.h"
#include "records/WebResponnse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace zorvane::chatserver::test {
namespace {

// Adds nothing to ServerFixture; it only gives these fixture tests their suite name.
class ChatServerLifecycleTest : public ServerFixture {};

TEST_F(ChatServerLifecycleTest, StopClosesOpenConnectionsAndReleasesThePort) {
    // One connection idle after a complete request, one in the middle of its headers, one that sent nothing.
    TestHttpClient keptAlive(port);
    // A complete request that got its answer, so this connection stays open and idle on the server
    // side.
    ASSERT_TRUE(keptAlive.get("/api/Organization/GetOrganization"));
    RawConnection halfway(port);
    ASSERT_TRUE(halfway.connected());
    // The headers end without the blank line that closes them, so the server is still waiting for
    // the rest of this request.
    ASSERT_TRUE(halfway.send("GET /api/Organization/GetOrganization HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    RawConnection silent(port);
    ASSERT_TRUE(silent.connected());
    ASSERT_TRUE(keptAlive.get("/api/Organization/GetOrganization")); // the server has accepted all three by now

    // stop has to close each accepted connection whatever it was doing: idle after a reply,
    // mid-headers, or never written to.
    server->stop();
    EXPECT_FALSE(server->running());
    // closedByPeer tells that the server end closed the socket, rather than the read giving up on
    // its own bound.
    EXPECT_TRUE(halfway.readUntilClosed().closedByPeer);
    EXPECT_TRUE(silent.readUntilClosed().closedByPeer);
    // The kept-alive socket was closed as well, so reusing it fails.
    EXPECT_FALSE(keptAlive.get("/api/Organization/GetOrganization"));
    // The listening socket is gone too: a fresh connect to the old port is refused.
    EXPECT_FALSE(RawConnection(port).connected());

    // The same server object starts again, with its state intact.
    const auto issued = server->state().issueToken(defaultChannel);
    // The state is used while the server is stopped, which shows stop leaves it in place.
    ASSERT_TRUE(issued);
    // The same port binds again because stop released it; on success the result holds the port now
    // bound.
    const auto again = server->start(port);
    ASSERT_TRUE(again.ok()) << again.error().description();
    TestHttpClient client(*again);
    // Authorising with the token issued while stopped shows the state lived through the stop and
    // start.
    const auto reply = client.get("/api/Organization/GetOrganization", *issued);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
}

TEST_F(ChatServerLifecycleTest, KeepAliveServesSeveralRequestsOnOneConnection) {
    TestHttpClient client(port);
    const auto bearer = token();
    for (int i = 0; i < 3; ++i) {
        const auto reply = client.get("/api/Organization/GetOrganization", bearer);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
    }
    // The three replies came over one kept-alive socket, so the server holds a single connection.
    EXPECT_EQ(server->connections().size(), 1u);
}

TEST_F(ChatServerLifecycleTest, OversizedBodiesAreRefusedBeforeTheyAreRead) {
    ServerConfig config;
    // With a 1024-byte limit, the Content-Length of 1025 below is one byte over, so the refusal
    // rests on the headers alone; no body bytes are ever sent.
    config.bodyLimit = 1024;
    startServer(config);
    const auto bearer = token();
    RawConnection connection(port);
    ASSERT_TRUE(connection.send("POST /api/Chat/UploadFilesNew HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Authorization: Bearer " + bearer + "\r\n"
                                "Content-Type: application/json\r\nContent-Length: 1025\r\n\r\n"));
    // The server answers and closes without waiting for the promised body, which the client never
    // sends.
    const auto received = connection.readUntilClosed();
    EXPECT_TRUE(received.closedByPeer);
    EXPECT_TRUE(received.bytes.starts_with("HTTP/1.1 413")) << received.bytes;
    // The reply says which limit the body passed and its size, in the envelope a client reads.
    const auto body =
        received.bytes.substr(std::min(received.bytes.size(), received.bytes.find("\r\n\r\n") + 4));
    // The 413 body uses the same isSuccess/message/id envelope as other replies, naming the
    // limit's flag and its configured value of 1024.
    EXPECT_EQ(body, R"x({"isSuccess":false,"message":"The request body is over the server's body limit )x"
                    R"x((--body-limit 1024 bytes)","id":0})x")
        << received.bytes;

    // A body within the limit is read as usual.
    TestHttpClient client(port);
    // "[]" is two bytes, far within the limit, so the same route answers 200.
    const auto reply = client.post("/api/Chat/UploadFilesNew", "[]", bearer);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
}

TEST_F(ChatServerLifecycleTest, GarbageIsAnsweredWithBadRequestAndAClose) {
    RawConnection connection(port);
    // Not an HTTP request line at all; the server must answer 400 and then close.
    ASSERT_TRUE(connection.send("NOT HTTP AT ALL\r\n\r\n"));
    const auto received = connection.readUntilClosed();
    EXPECT_TRUE(received.closedByPeer);
    EXPECT_TRUE(received.bytes.starts_with("HTTP/1.1 400")) << received.bytes;
}

TEST_F(ChatServerLifecycleTest, ConnectionsPastTheLimitAreDropped) {
    ServerConfig config;
    // Only two HTTP connections may be open at once.
    config.maxHttpConnections = 2;
    startServer(config);
    TestHttpClient first(port), second(port);
    // Each completed request keeps its connection open, so after these two the cap is reached.
    ASSERT_TRUE(first.get("/api/Nothing"));
    ASSERT_TRUE(second.get("/api/Nothing"));
    RawConnection third(port);
    ASSERT_TRUE(third.connected());
    // Its result is not asserted; the outcome is judged only by what is read back.
    third.send("GET /api/Nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const auto received = third.readUntilClosed();
    EXPECT_TRUE(received.closedByPeer);
    // The third connection is closed with no bytes at all, not even an error status.
    EXPECT_EQ(received.bytes, "");
    // The kept-alive ones still work.
    EXPECT_TRUE(first.get("/api/Nothing"));
}

TEST_F(ChatServerLifecycleTest, IdleConnectionsAreDroppedAfterTheTimeout) {
    ServerConfig config;
    // 100 ms of silence is enough for the server to drop a connection.
    config.idleTimeout = std::chrono::milliseconds(100);
    startServer(config);
    RawConnection silent(port, std::chrono::seconds(10)); // the client's bound lies far beyond the server's
    ASSERT_TRUE(silent.connected());
    // Nothing is ever sent, so the only way this read ends with closedByPeer is the server's idle
    // timeout, long before the client's ten seconds.
    const auto received = silent.readUntilClosed();
    EXPECT_TRUE(received.closedByPeer);
    EXPECT_EQ(received.bytes, "");
}

// Each host string is tried with port 0, so any free port will do.
TEST(ChatServerStartTest, OnlyLoopbackHostsAreServed) {
    struct Case {
        const char* host;
        bool serves;
    };
    for (const auto& c : {Case{"127.0.0.1", true}, Case{"::1", true}, Case{"0.0.0.0", false},
                          Case{"192.0.2.1", false}, Case{"localhost", false}}) {
        SCOPED_TRACE(c.host);
        ServerConfig config;
        config.host = c.host;
        ChatServer server(config);
        const auto bound = server.start(0);
        if (std::string_view(c.host) == "::1" && !bound.ok()) continue; // a host without IPv6
        // Only the IPv4 and IPv6 loopback literals bind; the wildcard, a non-loopback address and
        // the name localhost are all refused.
        EXPECT_EQ(bound.ok(), c.serves);
        server.stop();
    }
}

TEST(ChatServerStartTest, APortInUseIsReportedNotThrown) {
    ChatServer first;
    const auto bound = first.start(0);
    ASSERT_TRUE(bound.ok());
    ChatServer second;
    // Binding a port the first server holds fails as an error value, not an exception.
    const auto taken = second.start(*bound);
    ASSERT_FALSE(taken.ok());
    // The message names the address and port that are taken.
    EXPECT_EQ(taken.error().description(),
              "bind to 127.0.0.1:" + std::to_string(*bound) + ": Address already in use");
    EXPECT_FALSE(first.start(0).ok()); // already running
    first.stop();
}

TEST_F(ChatServerLifecycleTest, AServerOnADataFolderGoesOnAfterARestartOnAnotherPort) {
    // A random UUID gives each run a folder of its own in the temp directory.
    const auto folder = std::filesystem::temp_directory_path() / ("zorvane-chat-server-" + UUID::random().uuidString());
    // The destructor removes the folder on any way out of the test, including an ASSERT that
    // returns early.
    struct Removed {
        std::filesystem::path path;
        ~Removed() { std::filesystem::remove_all(path); }
    } removed{folder};
    ServerConfig config;
    config.agentEnabled = false;
    config.dataDirectory = folder.string();
    startServer(config);
    const auto bearer = token();
    // Asks the server on the given port for the address's conversations with the same bearer; a
    // missing reply or an undecodable body gives an empty vector.
    const auto history = [&](std::uint16_t at) {
        TestHttpClient client(at);
        const auto reply = client.get("/api/Chat/GetCustomerConversationsByEmail?pageNumber=1&pageSize=10&Email=" +
                                          queryValue("kept@example.test"),
                                      bearer);
        EXPECT_TRUE(reply && reply->status == 200);
        const auto decoded = json::decode<WebResponseConversationByUUID>(reply ? reply->body : "");
        return decoded && decoded->result ? *decoded->result : std::vector<ConversationsByUUID>{};
    };
    ASSERT_TRUE(history(port).empty()); // makes the customer and binds the token
    const auto customer = server->state().findByEmail("kept@example.test").value();
    // Stores three bytes for the customer, then sends a file message naming the stored file.
    const auto stored = server->state().storeFiles({{.bytes = {'p', 'd', 'f'}, .originalName = "a.pdf"}}, "kept@example.test");
    ASSERT_TRUE(stored.ok());
    const auto name = stored->front().storedName;
    const auto sent = server->state().addCustomerMessage(
        {.conversationUid = customer.conversationUid, .content = "a.pdf", .type = "file",
         .files = {FileDataModel{.documentName = name}}});
    ASSERT_TRUE(sent.ok());
    // Kept to prove the second server listens somewhere else.
    const auto firstPort = port;

    startServer(config); // a new server on the same folder, on another free port
    ASSERT_NE(port, firstPort);
    const auto rows = history(port); // the same token, still bound
    ASSERT_EQ(rows.size(), 1u);
    // The message row was read back from the folder by the new server.
    EXPECT_EQ(rows[0].id, sent->id);
    ASSERT_TRUE(rows[0].files && rows[0].files->size() == 1);
    // The file URL is built from the running server's baseUrl, not from where the file was first
    // stored.
    EXPECT_EQ(rows[0].files->front().url, server->baseUrl() + "files/" + name);
    TestHttpClient client(port);
    // The stored bytes are served by the new server too.
    EXPECT_EQ(client.get("/files/" + name)->body, "pdf");
    const auto next = server->state().addAgentMessage({.conversationUid = customer.conversationUid, .content = "hi"});
    ASSERT_TRUE(next.ok());
    // The message id counter carries on from the stored rows.
    EXPECT_EQ(next->id, sent->id + 1);

    // A folder that cannot hold the state stops the start.
    server->stop();
    // A directory now sits where the database file would go, so the store cannot be opened and
    // start must report failure.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "chat-server.sqlite");
    ChatServer broken(config);
    EXPECT_FALSE(broken.start(0).ok());
}

} // namespace
} // namespace zorvane::chatserver::test
