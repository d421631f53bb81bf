#pragma once

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Result.h"

#include <functional>
#include <memory>
#include <string_view>

namespace zorvane {

// Reads a reply's body as it arrives, on the transport's thread, and keeps what it chooses: the reply's body
// is what it keeps, and the size limit bounds that (the filter enforces it) instead of the bytes sent.
class BodyFilter {
  public:
    virtual ~BodyFilter() = default;
    // The next piece of the body; false once it wants no more (the transfer then stops and the reply is
    // what finish() says).
    virtual bool write(std::string_view bytes) = 0;
    // The body kept once the transfer has stopped, or the transfer's failure (the size limit passed).
    virtual Result<Bytes> finish() = 0;
};

// Makes a fresh filter for each transfer (a retried request reads its body again).
using BodyFilterFactory = std::function<std::unique_ptr<BodyFilter>()>;

} // namespace zorvane
