#pragma once

#include "platform/net/Transport.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvane {

// The libcurl transport: one thread of its own drives every transfer through curl's multi interface, so
// no transfer blocks the main loop or a worker. TLS verification stays on; only http and https are spoken,
// redirects included (and an https request is never redirected to http).
class CurlTransport final : public Transport {
  public:
    CurlTransport();
    // Ends every transfer still running (each reports cancelled) and joins the thread. A `done` must
    // therefore never release the last hold on its transport (callers hand their holds to the main loop).
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    TransferID start(TransportRequest request, Done done) override;
    void cancel(TransferID id) override;
    void shutdown() override;

  private:
    struct Transfer;

    void run();

    CURLM* multi_ = nullptr;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Transfer>> incoming_;
    std::vector<TransferID> cancelled_;
    bool stopping_ = false;
    TransferID nextID_ = 1;
    std::thread thread_;
};

} // namespace zorvane
