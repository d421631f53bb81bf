#pragma once

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/URL.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSessionConfiguration.h"
#include "platform/net/URLSessionTask.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zorvane {

// Plain transfers for files and images: bytes into memory or a body into a temporary file, with a size
// limit and the stall rule. Statuses are reported, not judged. Completions run on the main loop.
class URLSession {
  public:
    using DataCompletion = std::function<void(const std::optional<Bytes>& data,
                                              const std::optional<HTTPURLResponse>& response,
                                              const std::optional<Error>& error)>;
    // `location` is a file URL valid until the completion returns: move or copy the file to keep it.
    using DownloadCompletion = std::function<void(const std::optional<URL>& location,
                                                  const std::optional<HTTPURLResponse>& response,
                                                  const std::optional<Error>& error)>;

    static URLSession& shared();
    // The shared session's settings (size limit, stall rule), set by the host on the main loop before
    // transfers start; tasks made later use them.
    static void setSharedConfiguration(URLSessionConfiguration configuration);

    // Without a transport, tasks use `Transport::shared()` as it is when they are made.
    explicit URLSession(URLSessionConfiguration configuration = {}, std::shared_ptr<Transport> transport = nullptr);

    std::shared_ptr<URLSessionTask> dataTask(std::string url, DataCompletion completion) const;
    std::shared_ptr<URLSessionTask> downloadTask(std::string url, DownloadCompletion completion) const;
    std::shared_ptr<URLSessionTask> downloadTask(URLRequest request, DownloadCompletion completion) const;
    // A download that goes on in memory when its file cannot be made or written (a full disk), within
    // `memoryBytes`: it then brings `bytes` and no `location`. Past them it fails as a file not written.
    using DownloadOrBytesCompletion = std::function<void(const std::optional<URL>& location, std::optional<Bytes> bytes,
                                                         const std::optional<HTTPURLResponse>& response,
                                                         const std::optional<Error>& error)>;
    std::shared_ptr<URLSessionTask> downloadTask(std::string url, std::uint64_t memoryBytes,
                                                 DownloadOrBytesCompletion completion) const;

    // Blocks the calling thread until the bytes arrive (for worker queues, never the main loop): the body
    // of a 2xx reply, or none.
    std::optional<Bytes> readContents(std::string url) const;

    const URLSessionConfiguration& configuration() const { return configuration_; }

    // Removes the files that downloads into `folder` left there in processes that are gone (killed mid-way);
    // those of running processes stay.
    static void removeAbandonedDownloads(const std::filesystem::path& folder);

  private:
    std::shared_ptr<Transport> transport() const;

    URLSessionConfiguration configuration_;
    std::shared_ptr<Transport> transport_;
};

} // namespace zorvane
