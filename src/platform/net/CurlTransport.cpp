#include "platform/net/CurlTransport.h"
#include "platform/net/TransferFault.h"
#include "platform/runloop/Executor.h"

#include <boost/url/parse.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

namespace {

// Reply header lines are kept in memory; a server sending endless headers must not fill it.
constexpr std::size_t maximumHeaderBytes = 256 * 1024;

Error networkError(std::string message) {
    return Error{ErrorKind::network, std::move(message)};
}

Error notHttp(std::string_view why) {
    return networkError(std::string(TransferFault::notHttpWords) + ": " + std::string(why) + ".");
}

long milliseconds(double seconds) {
    return std::max(1L, static_cast<long>(seconds * 1000.0));
}

bool isHeaderSafe(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

bool isToken(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (c <= 32 || c >= 127 || std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    return true;
}

// Methods that change nothing on the server, which may go out twice without harm.
bool isSafeToRepeat(std::string_view method) {
    return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE";
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

struct CurlTransport::Transfer {
    TransferID id = 0;
    TransportRequest request;
    Done done;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    // The download file, written unbuffered so that what a failed write left in it is known exactly.
    int file = -1;
    std::uint64_t written = 0;

    HTTPHeaders replyHeaders;
    std::size_t headerBytes = 0;
    Bytes body;
    std::uint64_t received = 0;
    bool tooLarge = false;
    // The body filter wanted no more: the reply is what it says, not a failed transfer.
    bool filterStopped = false;
    bool headersTooLarge = false;
    bool writeFailed = false;
    // libcurl's own words for the failure; looked at, never passed on (they may name the host).
    char errorWords[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
        if (file >= 0) ::close(file);
    }

    // A download whose file cannot be written (a full disk) goes on in memory when the request allows it:
    // what the file holds is read back, and `rest` of the bytes that did not fit follows it.
    bool goOnInMemory(const char* rest, std::size_t length) {
        if (received > request.memoryWhenUnwritten) return false;
        body.resize(static_cast<std::size_t>(written));
        std::size_t read = 0;
        while (read < body.size()) {
            const ssize_t got = ::pread(file, body.data() + read, body.size() - read, static_cast<off_t>(read));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            read += static_cast<std::size_t>(got);
        }
        body.insert(body.end(), rest, rest + length);
        ::close(file);
        file = -1;
        return true;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto& self = *static_cast<Transfer*>(user);
        const std::size_t length = size * count;
        if (const auto& filter = self.request.bodyFilter) {
            // The filter holds what it keeps to the limit, whatever the bytes sent.
            if (filter->write(std::string_view(data, length))) return length;
            self.filterStopped = true;
            return 0;
        }
        if (self.received + length > self.request.limits.maximumBodySize) {
            self.tooLarge = true;
            return 0; // aborts the transfer
        }
        self.received += length;
        if (self.file >= 0) {
            std::size_t put = 0;
            while (put < length) {
                const ssize_t wrote = ::write(self.file, data + put, length - put);
                if (wrote < 0 && errno == EINTR) continue;
                if (wrote <= 0) break;
                put += static_cast<std::size_t>(wrote);
            }
            self.written += put;
            if (put < length && !self.goOnInMemory(data + put, length - put)) {
                self.writeFailed = true;
                return 0;
            }
            return length;
        }
        // A download without its file is bounded by the memory it may take.
        if (self.request.downloadTo && self.received > self.request.memoryWhenUnwritten) {
            self.writeFailed = true;
            return 0;
        }
        self.body.insert(self.body.end(), data, data + length);
        return length;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto& self = *static_cast<Transfer*>(user);
        const std::size_t length = size * count;
        self.headerBytes += length;
        if (self.headerBytes > maximumHeaderBytes) {
            self.headersTooLarge = true;
            return 0;
        }
        std::string_view line(data, length);
        // Each reply (a redirect, a 100 Continue) starts with its status line; keep the last reply's fields.
        if (line.starts_with("HTTP/")) {
            self.replyHeaders = HTTPHeaders();
            return length;
        }
        const auto colon = line.find(':');
        if (colon != std::string_view::npos)
            self.replyHeaders.add(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
        return length;
    }

    // Sets up the easy handle; an error means the request never goes out.
    std::optional<Error> configure() {
        const URLRequest& r = request.request;
        if (auto checked = r.checkURL(); !checked) return checked.error();
        const std::string scheme(boost::urls::parse_uri(r.url)->scheme());
        if (!isToken(r.method)) return Error{ErrorKind::other, "Invalid HTTP method."};
        for (const auto& [name, value] : r.headers.fields())
            if (!isToken(name) || !isHeaderSafe(value)) return Error{ErrorKind::other, "Invalid header field \"" + (isToken(name) ? name : std::string("?")) + "\"."};

        easy = curl_easy_init();
        if (!easy) return networkError("Could not start a transfer.");
        if (request.downloadTo) {
            file = ::open(request.downloadTo->c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (file < 0 && request.memoryWhenUnwritten == 0)
                return Error{ErrorKind::io, "Could not open the download file."};
        }

        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorWords);
        curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects keep the scheme: an https request is never continued over plain http.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, scheme == "https" ? "https" : "http");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, request.limits.maximumRedirects);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(request.limits.connectTimeout));
        // A request without a time limit of its own (a file transfer) is bounded by the stall rule alone.
        if (r.timeoutInterval > 0) {
            const double limit = request.limits.timeout > 0 ? std::min(request.limits.timeout, r.timeoutInterval)
                                                            : r.timeoutInterval;
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, milliseconds(limit));
        }
        if (request.limits.stallSeconds > 0) {
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, request.limits.stallBytesPerSecond));
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, request.limits.stallSeconds);
        }
        if (!request.bodyFilter)
            curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.limits.maximumBodySize));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);

        if (r.method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (r.method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (r.method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        }
        if (r.body || r.method == "POST") {
            static const char empty[] = "";
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body ? r.body->size() : 0));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body && !r.body->empty() ? reinterpret_cast<const char*>(r.body->data()) : empty);
            if (r.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        }

        // libcurl sends a request again, on a new connection, when the kept-alive connection it went out on
        // is closed before any reply: an upload would be stored twice while the caller hears of one. A
        // request that is not safe to repeat therefore takes a connection of its own and leaves it unused
        // afterwards, so a lost reply is a failure the caller sees.
        if (!isSafeToRepeat(r.method)) {
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        }

        for (const auto& [name, value] : r.headers.fields())
            // "Name;" is how libcurl sends a header with an empty value; "Name:" would remove it.
            headerList = curl_slist_append(headerList, (value.empty() ? name + ";" : name + ": " + value).c_str());
        // No form-encoding type is claimed for a body that has none, and no 100-continue round trip.
        if (r.body || r.method == "POST")
            if (!r.headers.value("Content-Type")) headerList = curl_slist_append(headerList, "Content-Type:");
        headerList = curl_slist_append(headerList, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
        return std::nullopt;
    }

    TransportReply reply(CURLcode code) {
        TransportReply out;
        long status = 0;
        if (easy) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status > 0) {
            char* effective = nullptr;
            curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
            out.http = HTTPURLResponse{static_cast<int>(status), std::move(replyHeaders),
                                       effective ? std::string(effective) : request.request.url};
        }
        if (file >= 0) {
            if (::close(file) != 0) writeFailed = true;
            file = -1;
        } else if (request.bodyFilter) {
            if (code == CURLE_OK || filterStopped) {
                auto kept = request.bodyFilter->finish();
                if (!kept) out.error = kept.error();
                else if (!kept->empty()) out.data = std::move(*kept);
            }
        } else if (!body.empty()) {
            out.data = std::move(body);
        }
        if ((code != CURLE_OK && !filterStopped) || writeFailed) out.error = errorFor(code, status > 0);
        return out;
    }

    // Whether libcurl gave up for the stall rule rather than a total time limit.
    bool stalled() const {
        return request.request.timeoutInterval <= 0 && request.limits.stallSeconds > 0;
    }

    // Texts name what went wrong, never the URL (its query may hold a token). Something that answered but is
    // no HTTP server, or no TLS one, is said as such (TransferFault), not as an address nothing answers at.
    Error errorFor(CURLcode code, bool replied) const {
        const auto limit = std::to_string(request.limits.maximumBodySize);
        if (tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            return networkError("The reply passes the size limit of " + limit + " bytes.");
        if (writeFailed) return Error{ErrorKind::io, "Could not write the download file."};
        if (headersTooLarge) return networkError("The reply headers are too large.");
        switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return networkError(stalled() ? "The transfer stalled." : "The request timed out.");
        case CURLE_UNSUPPORTED_PROTOCOL:
            // Only http and https go out, so with no reply this is an answer libcurl read as HTTP/0.9, which
            // no HTTP server of today sends; after a reply, a redirect to another scheme.
            if (!replied) return notHttp("the answer does not begin as an HTTP reply does");
            return networkError("Unsupported URL: only http and https are allowed.");
        case CURLE_WEIRD_SERVER_REPLY:
            return notHttp("the answer is not an HTTP reply libcurl can read");
        case CURLE_SSL_CONNECT_ERROR:
            // OpenSSL reads a plain-text answer to its greeting as a record of an unknown TLS version.
            if (std::string_view(errorWords).find("wrong version number") != std::string_view::npos)
                return networkError(std::string(TransferFault::notTlsWords) +
                                    ": it answered the TLS handshake in plain text.");
            return networkError("SSL connect error.");
        case CURLE_TOO_MANY_REDIRECTS: return networkError("Too many redirects.");
        default: return networkError(std::string(curl_easy_strerror(code)) + ".");
        }
    }
};

CurlTransport::CurlTransport() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    thread_ = std::thread([this] {
        yieldToMainLoop();
        run();
    });
}

CurlTransport::~CurlTransport() {
    shutdown();
    curl_multi_cleanup(multi_);
}

void CurlTransport::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
}

Transport::TransferID CurlTransport::start(TransportRequest request, Done done) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    TransferID id;
    {
        std::lock_guard lock(mutex_);
        id = nextID_++;
        transfer->id = id;
        if (!stopping_) {
            incoming_.push_back(std::move(transfer));
            curl_multi_wakeup(multi_);
            return id;
        }
    }
    transfer->done(TransportReply{std::nullopt, std::nullopt, Error{ErrorKind::cancelled, "cancelled"}});
    return id;
}

void CurlTransport::cancel(TransferID id) {
    {
        std::lock_guard lock(mutex_);
        cancelled_.push_back(id);
    }
    curl_multi_wakeup(multi_);
}

void CurlTransport::run() {
    std::map<TransferID, std::unique_ptr<Transfer>> active;
    auto finish = [&](std::unique_ptr<Transfer> transfer, TransportReply reply) {
        Done done = std::move(transfer->done);
        transfer.reset(); // the easy handle and the download file are closed before anyone hears of it
        done(std::move(reply));
    };
    auto cancelled = [] { return TransportReply{std::nullopt, std::nullopt, Error{ErrorKind::cancelled, "cancelled"}}; };
    auto remove = [&](TransferID id) {
        auto node = active.extract(id);
        curl_multi_remove_handle(multi_, node.mapped()->easy);
        return std::move(node.mapped());
    };

    for (;;) {
        std::vector<std::unique_ptr<Transfer>> added;
        std::vector<TransferID> cancels;
        bool stopping;
        {
            std::lock_guard lock(mutex_);
            added.swap(incoming_);
            cancels.swap(cancelled_);
            stopping = stopping_;
        }
        for (auto& transfer : added) {
            if (auto error = transfer->configure()) {
                finish(std::move(transfer), TransportReply{std::nullopt, std::nullopt, std::move(error)});
                continue;
            }
            curl_multi_add_handle(multi_, transfer->easy);
            const TransferID id = transfer->id;
            active.emplace(id, std::move(transfer));
        }
        for (TransferID id : cancels)
            if (active.contains(id)) finish(remove(id), cancelled());
        if (stopping) {
            while (!active.empty())
                finish(remove(active.begin()->first), cancelled());
            return;
        }

        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            const CURLcode code = message->data.result;
            auto owned = remove(transfer->id);
            auto reply = owned->reply(code);
            finish(std::move(owned), std::move(reply));
        }
        curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
}

} // namespace zorvane
