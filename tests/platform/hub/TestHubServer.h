#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorvane::hubtest {

// A hub peer on 127.0.0.1 for the client's tests: negotiate over HTTP, then the JSON hub protocol over
// WebSocket, with knobs to misbehave. It runs on its own thread and io_context, apart from the main loop
// under test; everything here is safe to call from the test's thread.
class TestHubServer {
  public:
    enum class Handshake { accept, refuse, silent };

    struct Request {
        std::string method;
        std::string target;
        std::string authorization;
        bool webSocket = false;
    };

    struct Reply {
        int status = 200;
        std::string body;
    };
    // Answers the n-th negotiate request (counting from 1); the default accepts with "conn-n"/"token-n".
    using NegotiateHandler = std::function<Reply(const Request& request, int n)>;

    TestHubServer();
    ~TestHubServer();
    TestHubServer(const TestHubServer&) = delete;
    TestHubServer& operator=(const TestHubServer&) = delete;

    void stop();

    // "http://127.0.0.1:<port><path>"
    std::string url(const std::string& path = "/hub") const;
    static Reply acceptingReply(int n);

    void setNegotiate(NegotiateHandler handler);
    // How the next handshakes are answered; `appended` rides in the same frame after the reply.
    void setHandshake(Handshake handshake, std::string appended = {});

    // One text frame with these exact bytes (separators included) to the newest WebSocket.
    void sendFrame(std::string bytes);
    // A WebSocket ping after the frames sent before it; the client answers it once it has read them.
    void sendPing();
    int pongs() const;
    // Ends every WebSocket at once, without a close frame.
    void dropConnections();
    // A message growing past `bytes` is answered with `record` (separator included; none when empty) once
    // releaseRefusal() lets it, then the connection is cut at once, the rest unread, as a server that will
    // not take it may do. Meanwhile nothing more is read: a test can have the client's loop stand still until
    // the cut is done.
    void refuseMessagesOver(std::size_t bytes, std::string record);
    // Messages found past that limit so far.
    int messagesOverLimit() const;
    // Lets the answers waiting go and returns once their connections are cut, or after `realSeconds`; true
    // when every one is.
    bool releaseRefusal(double realSeconds);

    std::vector<Request> requests() const;
    int negotiateCount() const;
    int webSocketCount() const;
    // Hub messages the client sent after its handshake, in order, separators removed.
    std::vector<std::string> messages() const;
    std::vector<std::string> handshakes() const;

  private:
    class Session;

    void accept();
    void serve(boost::asio::ip::tcp::socket socket);

    boost::asio::io_context context_;
    boost::asio::ip::tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    NegotiateHandler negotiate_;
    Handshake handshake_ = Handshake::accept;
    std::string appended_;
    std::size_t refuseOver_ = 0;
    std::string refusal_;
    int overLimit_ = 0;
    int refusalsCut_ = 0;
    std::condition_variable refusalCut_;
    std::vector<Request> requests_;
    int negotiateCount_ = 0;
    int pongs_ = 0;
    std::vector<std::string> messages_;
    std::vector<std::string> handshakes_;

    // Only on the server's thread.
    std::vector<std::shared_ptr<Session>> sessions_;
};

} // namespace zorvane::hubtest
