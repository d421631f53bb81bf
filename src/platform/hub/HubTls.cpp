/*
 * Supplies the TLS settings for hub connections. One client context is built on first use and
 * shared by every stream, and prepare is called on each new connection before its handshake to set
 * what the certificate must match.
 */
#include "platform/hub/HubTls.h"

#include <boost/asio/ip/address.hpp>

#include <openssl/x509v3.h>

namespace zorvane {

// Disabling SSLv2, SSLv3, TLS 1.0 and TLS 1.1 leaves TLS 1.2 and later. The static local is
// initialised once, even when first calls run concurrently.
boost::asio::ssl::context& HubTls::clientContext() {
    static boost::asio::ssl::context context = [] {
        boost::asio::ssl::context made(boost::asio::ssl::context::tls_client);
        made.set_options(boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::no_sslv2 |
                         boost::asio::ssl::context::no_sslv3 | boost::asio::ssl::context::no_tlsv1 |
                         boost::asio::ssl::context::no_tlsv1_1);
        boost::system::error_code ignored; // without a trust store every peer fails verification
        made.set_default_verify_paths(ignored);
        made.set_verify_mode(boost::asio::ssl::verify_peer);
        return made;
    }();
    return context;
}

Result<void> HubTls::prepare(SSL* ssl, const std::string& host) {
    boost::system::error_code ec;
    boost::asio::ip::make_address(host, ec);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    // A wildcard may only stand for a whole leftmost label, never part of one.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (!ec) { // an address literal is matched against the certificate's IP entries
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1)
            return Result<void>::failure(ErrorKind::network, "Cannot set the address to verify.");
    } else {
        if (SSL_set_tlsext_host_name(ssl, host.c_str()) != 1 ||
            X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0) != 1)
            return Result<void>::failure(ErrorKind::network, "Cannot set the host name to verify.");
    }
    SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    return Result<void>::success();
}

} // namespace zorvane
