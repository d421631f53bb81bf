#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace zorvane::chatserver {

// How the server listens and what it tolerates from one peer. The defaults suit the demo, the
// integration tests and a team sharing one machine; tests that probe a limit lower it instead of
// sending megabytes. Every limit here is also a command-line option of the program (see main.cpp).
struct ServerConfig {
    // Only loopback addresses are accepted: the server is a local stand-in, never a public one.
    std::string host = "127.0.0.1";
    // Uploads travel as base64 inside one JSON body, so the body limit is the upload limit.
    std::size_t bodyLimit = 16 * 1024 * 1024;
    std::size_t headerLimit = 8 * 1024;

    // --- HTTP connections (REST, negotiate, and upgrade requests until they become hub connections) ---
    std::size_t maxHttpConnections = 64;
    // Every client on the machine comes from a loopback address, so this only keeps one address (say
    // 127.0.0.2) from holding every slot; the reclaiming below is what protects clients on the same one.
    std::size_t maxHttpConnectionsPerAddress = 48;
    // A request head (the request line and headers) must arrive whole within this time, counted from
    // the moment the server waits for it; a kept-alive connection that sends nothing is closed after it.
    std::chrono::milliseconds requestHeadTimeout = std::chrono::seconds(10);
    // With its budget full, a new connection takes the slot of the one that has waited longest for a
    // request head: at once from one that never sent a whole head (half-sent requests yield to newer
    // clients), and from a kept-alive one between requests once that wait is past this. Otherwise the
    // new one is dropped.
    std::chrono::milliseconds reclaimIdleAfter = std::chrono::seconds(1);
    // The body of a request (and the write of a response) must finish within this time.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(30);
    // After its first second, a request body must have arrived at this many bytes a second at least;
    // one that falls behind gives its slot to a newcomer when the budget is full, as a half-sent head
    // does. 0: no minimum.
    std::size_t minBodyRate = 16 * 1024;

    // --- hub connections (their own budget, apart from HTTP) ---
    // With a budget full, a new connection takes the slot of the oldest one that never joined a customer,
    // else of the one that joined and has sent nothing but pings the longest, once that is past
    // `reclaimIdleHubAfter` (a widget that idled reconnects by itself).
    std::size_t maxHubConnections = 64;
    std::size_t maxHubConnectionsPerAddress = 48;
    std::size_t maxHubConnectionsPerToken = 4;
    std::chrono::milliseconds reclaimIdleHubAfter = std::chrono::minutes(10);

    // --- what the server remembers ---
    // An access token stops working this long after it was issued; the widget then asks for a new one.
    std::chrono::milliseconds tokenLifetime = std::chrono::hours(24);
    // Issued tokens kept at once; past it the least recently used unbound token (else bound one) goes.
    std::size_t maxTokens = 10000;
    // Customers kept at once; past it the oldest customer who never wrote is forgotten, else none is made.
    std::size_t maxCustomers = 10000;
    // Longest e-mail address, conversation id, provisional message id or token the server takes.
    std::size_t maxIdLength = 256;
    // Conversations with customer typing notices counted (the control status reports them).
    std::size_t maxTypingEntries = 1024;
    // Uploaded files stay in memory and are never forgotten to make room for others: each customer a
    // token is bound to has a quota of their own, the tokens bound to no one share one small quota, and
    // the store as a whole has a large bound. An upload past any of them is refused whole.
    std::size_t maxStoredFileBytesPerCustomer = 64 * 1024 * 1024;
    std::size_t maxStoredFilesPerCustomer = 1000;
    std::size_t maxStoredFileBytesUnbound = 16 * 1024 * 1024;
    std::size_t maxStoredFilesUnbound = 100;
    std::size_t maxStoredFileBytes = std::size_t(4) * 1024 * 1024 * 1024;
    std::size_t maxStoredFiles = 100000;

    // --- the hub "chatHub" ---
    // The server pings every connection this often, and closes one that sent nothing for the time-out.
    std::chrono::milliseconds hubKeepAliveInterval = std::chrono::seconds(15);
    std::chrono::milliseconds hubClientTimeout = std::chrono::seconds(30);
    // From the WebSocket upgrade to the client's handshake record.
    std::chrono::milliseconds hubHandshakeTimeout = std::chrono::seconds(15);
    // The largest hub message (one record) a client may send; a larger one closes its connection.
    std::size_t hubMaxMessageBytes = 1024 * 1024;
    // The rest of a message past that limit is read and passed over, so that a client still writing it
    // completes its write and reads the close message; however slowly the rest comes, the connection is cut
    // this long after the close. A client writing at a working pace needs well under it.
    std::chrono::milliseconds hubRefusedMessageGrace = std::chrono::seconds(3);
    // A message past the limit closes the WebSocket with code 1009 (message too big) and no close message,
    // as a server whose WebSocket layer enforces its limit does: the client learns no size.
    bool hubRefusesWithTooBigClose = false;
    // Bytes waiting to be written to one connection, the record being written included: a client that
    // stops reading is dropped once its records pass it, while a burst of many small records (thousands
    // of read receipts at once) or one large reply to a client that reads fits well within it.
    std::size_t hubMaxQueuedBytes = 32 * 1024 * 1024;
    // Negotiated connections not yet opened, in all and per access token, and how long a connection
    // token stays good. One token past its share gives up its own oldest; a full table gives up its
    // oldest entry once that has been kept for the grace time, else the oldest of the token holding the
    // most when that keeps at least as many as the newcomer will hold, and otherwise refuses the newcomer
    // (503): so a flood of negotiations never takes the connection another client is about to open, and
    // one from fewer tokens than the table holds never shuts a new client out.
    std::size_t hubMaxPendingNegotiations = 256;
    std::size_t hubMaxPendingPerToken = 4;
    std::chrono::milliseconds hubNegotiationLifetime = std::chrono::seconds(30);
    std::chrono::milliseconds hubNegotiationGrace = std::chrono::seconds(5);

    // --- the scripted agent ---
    // Answers every new customer message; tests that want a quiet hub switch it off.
    bool agentEnabled = true;
    // After a customer's message: the read receipt, then the typing notice, then the reply.
    std::chrono::milliseconds agentReadDelay = std::chrono::milliseconds(500);
    std::chrono::milliseconds agentTypingDelay = std::chrono::milliseconds(1000);
    std::chrono::milliseconds agentReplyDelay = std::chrono::milliseconds(2000);

    // The token-free /control/... routes for tests and the demo; off unless asked for.
    bool controlEnabled = false;

    // The clock the admission rules read (waits for a request head, body rates, idle hub connections,
    // pending negotiations): the steady clock, unless a test drives its own.
    std::function<std::chrono::steady_clock::time_point()> admissionClock = std::chrono::steady_clock::now;

    // For tests only: the clock that stamps rows and statuses (the system clock when empty), and how far from
    // its status's time the history's record of a resolution is stamped, as by a server whose two stamps come
    // from different clocks (0: the same time).
    std::function<std::chrono::system_clock::time_point()> wallClock;
    std::chrono::milliseconds resolutionRecordOffset{0};

    // The folder whose state file keeps tokens, customers, conversations, messages and files across
    // restarts; empty: all in memory, gone when the server stops.
    std::string dataDirectory;
};

} // namespace zorvane::chatserver
