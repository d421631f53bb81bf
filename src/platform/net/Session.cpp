/*
 * Turns URL, method, headers and parameters into URLRequests and hands them to DataRequest objects
 * that start on the main loop. Every entry point meets in request(Result<URLRequest>, …), which
 * also accepts a build that already failed, so encoding errors reach the completion in the same
 * asynchronous way. Each handle owns a copy of the session, whose shared pointers keep the
 * interceptor and any given transport alive for as long as the request lives.
 */
#include "platform/net/Session.h"

#include "platform/runloop/MainLoop.h"

namespace zorvane {

Session& Session::defaultSession() {
    static Session session;
    return session;
}

Session::Session(std::shared_ptr<RequestInterceptor> interceptor, SessionConfiguration configuration,
                 std::shared_ptr<Transport> transport)
    : interceptor_(std::move(interceptor)), configuration_(configuration), transport_(std::move(transport)) {}

// The transport is resolved on each call, not at construction, so a transport installed later
// applies to requests that start afterwards.
std::shared_ptr<Transport> Session::transport() const {
    return transport_ ? transport_ : Transport::shared();
}

URLRequest Session::makeRequest(std::string url, std::string method, HTTPHeaders headers) const {
    URLRequest request;
    request.url = std::move(url);
    request.method = std::move(method);
    request.headers = std::move(headers);
    // Every built request starts with the configured total timeout; the upload paths override it.
    request.timeoutInterval = configuration_.limits.timeout;
    return request;
}

std::shared_ptr<DataRequest> Session::request(Result<URLRequest> request, Completion completion) const {
    // The handle gets its own Session copy, so the request does not rely on this object outliving
    // it.
    auto handle = std::make_shared<DataRequest>(std::make_shared<Session>(*this), std::move(completion));
    // Begin on the main loop: the completion never runs inside this call, and adapters run where they must.
    MainLoop::shared().post([handle, request = std::move(request)]() mutable { handle->begin(std::move(request)); });
    return handle;
}

std::shared_ptr<DataRequest> Session::request(std::string url, std::string method, std::optional<Parameters> parameters,
                                              const ParameterEncoder& encoder, HTTPHeaders headers,
                                              Completion completion) const {
    // An encoder failure such as invalidURL is passed on as a failed Result, which begin reports
    // through the completion.
    return request(encoder(makeRequest(std::move(url), std::move(method), std::move(headers)), parameters),
                   std::move(completion));
}

std::shared_ptr<DataRequest> Session::get(std::string url, std::optional<Parameters> parameters, HTTPHeaders headers,
                                          Completion completion) const {
    return request(std::move(url), "GET", std::move(parameters), ParameterEncoding::queryString(), std::move(headers),
                   std::move(completion));
}

std::shared_ptr<DataRequest> Session::postJSON(std::string url, std::optional<Parameters> parameters,
                                               HTTPHeaders headers, Completion completion) const {
    return request(std::move(url), "POST", std::move(parameters), ParameterEncoding::json(), std::move(headers),
                   std::move(completion));
}

std::shared_ptr<DataRequest> Session::upload(Bytes body, std::string url, std::string method, HTTPHeaders headers,
                                             Completion completion) const {
    URLRequest built = makeRequest(std::move(url), std::move(method), std::move(headers));
    // An upload lasts as long as its size and the link need: the stall rule bounds it, not a total time.
    built.timeoutInterval = 0;
    // A Content-Type given in `headers` is kept.
    if (!built.value("Content-Type")) built.setValue("application/octet-stream", "Content-Type");
    built.body = std::move(body);
    return request(Result<URLRequest>(std::move(built)), std::move(completion));
}

std::shared_ptr<DataRequest> Session::upload(const std::function<void(MultipartFormData&)>& build, std::string url,
                                             std::string method, HTTPHeaders headers, Completion completion) const {
    MultipartFormData form;
    // `build` runs synchronously inside this call, before anything is posted.
    build(form);
    auto body = form.encode();
    // A form that fails to encode still returns a handle; its error arrives through the completion
    // on the main loop.
    if (!body) return request(Result<URLRequest>(body.error()), std::move(completion));
    URLRequest built = makeRequest(std::move(url), std::move(method), std::move(headers));
    // As with the plain upload, there is no total time limit; the form's own content type replaces
    // any Content-Type given in `headers`.
    built.timeoutInterval = 0;
    built.setValue(form.contentType(), "Content-Type");
    built.body = std::move(*body);
    return request(Result<URLRequest>(std::move(built)), std::move(completion));
}

} // namespace zorvane
