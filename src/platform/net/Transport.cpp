/*
 * Holds the process-wide transport behind a mutex and builds the libcurl transport lazily on the
 * first request for it. install swaps in a replacement and returns the old one; after a null
 * install, the next shared() builds a fresh transport.
 */
#include "platform/net/Transport.h"

#include "platform/net/CurlTransport.h"

#include <mutex>
#include <utility>

namespace zorvane {

namespace {

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Transport>& sharedTransport() {
    static std::shared_ptr<Transport> transport;
    return transport;
}

} // namespace

std::shared_ptr<Transport> Transport::shared() {
    std::lock_guard lock(sharedMutex());
    auto& transport = sharedTransport();
    if (!transport) transport = std::make_shared<CurlTransport>();
    return transport;
}

std::shared_ptr<Transport> Transport::install(std::shared_ptr<Transport> transport) {
    std::lock_guard lock(sharedMutex());
    return std::exchange(sharedTransport(), std::move(transport));
}

} // namespace zorvane
