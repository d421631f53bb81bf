#pragma once

#include "platform/net/TransportReply.h"
#include "platform/net/TransportRequest.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zorvane {

// Moves requests over the wire. `done` runs exactly once per started transfer, on a thread of the
// transport (never inline while it runs), also when the transfer is cancelled or the transport shuts down.
class Transport {
  public:
    using TransferID = std::uint64_t;
    using Done = std::function<void(TransportReply)>;

    virtual ~Transport() = default;

    virtual TransferID start(TransportRequest request, Done done) = 0;
    // Ends the transfer early; its `done` reports a cancelled error unless it has finished already.
    // Safe from any thread; unknown identifiers are ignored.
    virtual void cancel(TransferID id) = 0;
    // Ends every transfer (each reports cancelled) and refuses new ones: their `done` then runs inside
    // `start` with a cancelled error. For the host's shutdown; requests keep their transport alive otherwise.
    virtual void shutdown() {}

    // The transport sessions use unless given one: libcurl, made on first use.
    static std::shared_ptr<Transport> shared();
    // Replaces the shared transport and returns the previous one (tests); null makes the next `shared()`
    // build a fresh libcurl transport.
    static std::shared_ptr<Transport> install(std::shared_ptr<Transport> transport);
};

} // namespace zorvane
