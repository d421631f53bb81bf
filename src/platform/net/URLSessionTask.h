#pragma once

#include "platform/net/TemporaryFile.h"
#include "platform/net/Transport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <mutex>
#include <optional>

namespace zorvane {

// A data or download transfer made by URLSession; nothing goes out before `resume()`. Its completion runs
// once on the main loop, also when it is cancelled.
class URLSessionTask : public std::enable_shared_from_this<URLSessionTask> {
  public:
    // Receives the reply and, for downloads, the file it landed in (removed after the call).
    using Finish = std::function<void(TransportReply, const TemporaryFile*)>;
    // How a download's file is named ("<prefix>-<process id>-XXXXXX"), so that those of a dead process can be found.
    static constexpr std::string_view downloadPrefix = "zorvane-download";

    // Use URLSession to make tasks.
    URLSessionTask(std::shared_ptr<Transport> transport, TransportRequest request, bool downloads, Finish finish);

    // Starts the transfer; later calls do nothing.
    void resume();
    // Safe from any thread; the completion then reports a cancelled error unless it has run already.
    void cancel();

  private:
    void deliver(TransportReply reply);

    std::shared_ptr<Transport> transport_;
    TransportRequest request_;
    bool downloads_;
    Finish finish_;
    std::optional<TemporaryFile> file_;
    bool resumed_ = false;
    bool finished_ = false;

    std::atomic<bool> cancelRequested_{false};
    std::mutex transferMutex_;
    Transport::TransferID transferID_ = 0;
};

} // namespace zorvane
