/*
 * Builds URLSessionTasks from a URL or request, each carrying the session's limits and, for
 * downloads, its temporary directory. Each task's reply-and-file callback is adapted into the
 * data, download or download-or-bytes completion. readContents skips tasks: it starts the
 * transport itself and blocks on a condition variable until the reply comes. Tasks use the
 * session's own transport or, when none was given, the shared transport as looked up when each
 * task is made.
 */
#include "platform/net/URLSession.h"

#include <condition_variable>
#include <mutex>

namespace zorvane {

URLSession& URLSession::shared() {
    static URLSession session;
    return session;
}

void URLSession::setSharedConfiguration(URLSessionConfiguration configuration) {
    // Tasks already made keep the limits copied into their request; only tasks made after this
    // call see the new ones.
    shared().configuration_ = std::move(configuration);
}

void URLSession::removeAbandonedDownloads(const std::filesystem::path& folder) {
    if (!folder.empty()) TemporaryFile::removeAbandoned(folder, URLSessionTask::downloadPrefix);
}

URLSession::URLSession(URLSessionConfiguration configuration, std::shared_ptr<Transport> transport)
    : configuration_(std::move(configuration)), transport_(std::move(transport)) {}

std::shared_ptr<Transport> URLSession::transport() const {
    return transport_ ? transport_ : Transport::shared();
}

std::shared_ptr<URLSessionTask> URLSession::dataTask(std::string url, DataCompletion completion) const {
    URLRequest request;
    request.url = std::move(url);
    // The configuration's default timeout is 0, so the request has no whole-transfer limit and
    // only the stall rule applies.
    request.timeoutInterval = configuration_.limits.timeout;
    return std::make_shared<URLSessionTask>(
        transport(), TransportRequest{std::move(request), configuration_.limits, std::nullopt}, false,
        [completion = std::move(completion)](TransportReply reply, const TemporaryFile*) {
            completion(reply.data, reply.http, reply.error);
        });
}

std::shared_ptr<URLSessionTask> URLSession::downloadTask(std::string url, DownloadCompletion completion) const {
    URLRequest request;
    request.url = std::move(url);
    request.timeoutInterval = configuration_.limits.timeout;
    return downloadTask(std::move(request), std::move(completion));
}

std::shared_ptr<URLSessionTask> URLSession::downloadTask(URLRequest request, DownloadCompletion completion) const {
    // The task replaces the folder with the file it makes there.
    return std::make_shared<URLSessionTask>(
        transport(), TransportRequest{std::move(request), configuration_.limits, configuration_.temporaryDirectory}, true,
        [completion = std::move(completion)](TransportReply reply, const TemporaryFile* file) {
            std::optional<URL> location;
            // The task passes no file when the reply has an error or the body stayed in memory, so
            // location is then empty.
            if (file) location = file->url();
            completion(location, reply.http, reply.error);
        });
}

std::shared_ptr<URLSessionTask> URLSession::downloadTask(std::string url, std::uint64_t memoryBytes,
                                                         DownloadOrBytesCompletion completion) const {
    URLRequest request;
    request.url = std::move(url);
    request.timeoutInterval = configuration_.limits.timeout;
    TransportRequest transfer{std::move(request), configuration_.limits, configuration_.temporaryDirectory};
    transfer.memoryWhenUnwritten = memoryBytes;
    return std::make_shared<URLSessionTask>(
        transport(), std::move(transfer), true,
        [completion = std::move(completion)](TransportReply reply, const TemporaryFile* file) {
            std::optional<URL> location;
            if (file) location = file->url();
            // Bytes are passed only when no error is set, so a failed transfer never delivers
            // partial data.
            completion(location, reply.error ? std::nullopt : std::move(reply.data), reply.http, reply.error);
        });
}

std::optional<Bytes> URLSession::readContents(std::string url) const {
    URLRequest request;
    request.url = std::move(url);
    request.timeoutInterval = configuration_.limits.timeout;
    // An unparseable or non-http(s) URL returns none without starting any transfer.
    if (!request.checkURL()) return std::nullopt;
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<TransportReply> result;
    // Waits on the transport's own thread, not the main loop, so this never needs the loop to turn.
    transport()->start(TransportRequest{std::move(request), configuration_.limits, std::nullopt}, [&](TransportReply reply) {
        std::lock_guard lock(mutex);
        result = std::move(reply);
        arrived.notify_one();
    });
    std::unique_lock lock(mutex);
    // The predicate covers a reply that came before the wait began and spurious wakeups. Returning
    // before the callback runs would leave it writing to these locals after they are gone.
    arrived.wait(lock, [&] { return result.has_value(); });
    // Any error, a missing HTTP reply or a status outside 200 to 299 gives none; a 304, for
    // example, gives none.
    if (result->error || !result->http || result->http->statusCode < 200 || result->http->statusCode > 299)
        return std::nullopt;
    // A 2xx reply without a body, such as a 204, gives empty bytes rather than none.
    return result->data.value_or(Bytes{});
}

} // namespace zorvane
