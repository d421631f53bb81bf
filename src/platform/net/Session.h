#pragma once

#include "platform/net/DataRequest.h"
#include "platform/net/MultipartFormData.h"
#include "platform/net/ParameterEncoding.h"
#include "platform/net/RequestInterceptor.h"
#include "platform/net/SessionConfiguration.h"
#include "platform/net/Transport.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zorvane {

// Sends HTTP requests for the widget. Every completion runs on the main loop, exactly once per request,
// also when the request fails before it is sent, is cancelled or its transport shuts down; never inside
// the call that made the request. Copies share the same interceptor, configuration and transport.
class Session {
  public:
    using Completion = DataRequest::Completion;

    // No interceptor, no status validation.
    static Session& defaultSession();

    // Without a transport, each request uses `Transport::shared()` as it is when the request starts.
    explicit Session(std::shared_ptr<RequestInterceptor> interceptor = nullptr, SessionConfiguration configuration = {},
                     std::shared_ptr<Transport> transport = nullptr);

    // Builds the request from its parts, lets `encoder` add the parameters, then sends it.
    std::shared_ptr<DataRequest> request(std::string url, std::string method, std::optional<Parameters> parameters,
                                         const ParameterEncoder& encoder, HTTPHeaders headers, Completion completion) const;
    // GET with the parameters in the query.
    std::shared_ptr<DataRequest> get(std::string url, std::optional<Parameters> parameters, HTTPHeaders headers,
                                     Completion completion) const;
    // POST with the parameters as a JSON object body (none: no body).
    std::shared_ptr<DataRequest> postJSON(std::string url, std::optional<Parameters> parameters, HTTPHeaders headers,
                                          Completion completion) const;
    // A ready body; `headers` should name its Content-Type ("application/octet-stream" otherwise).
    std::shared_ptr<DataRequest> upload(Bytes body, std::string url, std::string method, HTTPHeaders headers,
                                        Completion completion) const;
    // A multipart/form-data body that `build` fills in, kept in memory up to its limit.
    std::shared_ptr<DataRequest> upload(const std::function<void(MultipartFormData&)>& build, std::string url,
                                        std::string method, HTTPHeaders headers, Completion completion) const;
    // A request built by hand.
    std::shared_ptr<DataRequest> request(Result<URLRequest> request, Completion completion) const;

    const std::shared_ptr<RequestInterceptor>& interceptor() const { return interceptor_; }
    const SessionConfiguration& configuration() const { return configuration_; }
    std::shared_ptr<Transport> transport() const;

  private:
    URLRequest makeRequest(std::string url, std::string method, HTTPHeaders headers) const;

    std::shared_ptr<RequestInterceptor> interceptor_;
    SessionConfiguration configuration_;
    std::shared_ptr<Transport> transport_;
};

} // namespace zorvane
