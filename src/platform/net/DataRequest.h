#pragma once

#include "platform/net/Response.h"
#include "platform/net/Transport.h"
#include "platform/runloop/ScheduledWork.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace zorvane {

class Session;

// One request in flight: the handle a caller keeps to cancel it. The request lives until its completion
// has run, whether or not the caller keeps the handle.
class DataRequest : public std::enable_shared_from_this<DataRequest> {
  public:
    using Completion = std::function<void(const Response&)>;

    // Use Session to make requests.
    DataRequest(std::shared_ptr<Session> session, Completion completion);

    // Safe from any thread. The completion then reports a cancelled error, unless it has run already.
    void cancel();
    // How many times the retrier sent the request again.
    int retryCount() const { return retryCount_; }

  private:
    friend class Session;

    // Everything below runs on the main loop.
    void begin(Result<URLRequest> request);
    void attempt();
    void send(URLRequest request);
    void received(URLRequest sent, TransportReply reply);
    void askRetrier(Response response);
    void deliver(const Response& response);

    std::shared_ptr<Session> session_;
    std::shared_ptr<Transport> transport_;
    Completion completion_;
    // The request before any adapter, so every attempt is adapted afresh (e.g. with a refreshed token).
    URLRequest original_;
    bool finished_ = false;
    int retryCount_ = 0;
    ScheduledWork pendingRetry_;

    std::atomic<bool> cancelRequested_{false};
    std::mutex transferMutex_;
    Transport::TransferID transferID_ = 0;
};

} // namespace zorvane
