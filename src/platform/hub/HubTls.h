#pragma once

#include "platform/foundation/Result.h"

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream_base.hpp>

#include <openssl/ssl.h>

#include <string>

namespace zorvane {

// TLS for https and wss: the system's trust store, peer and host name verification always on.
class HubTls {
  public:
    static boost::asio::ssl::context& clientContext();
    // Sets the server name (SNI) and the host name the certificate must match on one connection.
    static Result<void> prepare(SSL* ssl, const std::string& host);
};

} // namespace zorvane
