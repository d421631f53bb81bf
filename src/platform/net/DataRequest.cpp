#include "platform/net/DataRequest.h"

#include "platform/net/Session.h"
#include "platform/runloop/MainLoop.h"

namespace zorvane {

namespace {

Error cancelledError() {
    return Error{ErrorKind::cancelled, "cancelled"};
}

std::optional<Error> schemeError(const URLRequest& request) {
    auto checked = request.checkURL();
    if (checked) return std::nullopt;
    return checked.error();
}

} // namespace

DataRequest::DataRequest(std::shared_ptr<Session> session, Completion completion)
    : session_(std::move(session)), completion_(std::move(completion)) {}

void DataRequest::cancel() {
    cancelRequested_ = true;
    Transport::TransferID id = 0;
    {
        std::lock_guard lock(transferMutex_);
        id = transferID_;
    }
    if (id) transport_->cancel(id);
    MainLoop::shared().post([self = shared_from_this()] { self->deliver(Response{self->original_, {}, {}, cancelledError()}); });
}

void DataRequest::begin(Result<URLRequest> request) {
    if (finished_) return;
    if (!request) return deliver(Response{{}, {}, {}, request.error()});
    original_ = std::move(*request);
    transport_ = session_->transport();
    attempt();
}

void DataRequest::attempt() {
    if (finished_) return;
    if (auto error = schemeError(original_)) return deliver(Response{original_, {}, {}, *error});
    const auto& interceptor = session_->interceptor();
    // Without an interceptor nothing is ever sent again, so the body moves into the transfer instead of
    // being copied on the main loop (an upload can be tens of megabytes).
    if (!interceptor) return send(std::move(original_));
    // The adapter may answer later (after a token refresh); only its first answer counts.
    auto answered = std::make_shared<bool>(false);
    interceptor->adapt(original_, *session_, [self = shared_from_this(), answered](Result<URLRequest> adapted) {
        if (std::exchange(*answered, true)) return;
        if (!adapted) return self->deliver(Response{self->original_, {}, {}, adapted.error()});
        self->send(std::move(*adapted));
    });
}

void DataRequest::send(URLRequest request) {
    if (finished_) return;
    // An adapter must not turn the request into something this layer refuses.
    if (auto error = schemeError(request)) return deliver(Response{request, {}, {}, *error});
    // The reply carries the request it answers without its body: the body goes to the transfer, uncopied.
    URLRequest sent{request.url, request.method, request.headers, std::nullopt, request.timeoutInterval};
    const auto& configuration = session_->configuration();
    TransportRequest transfer{std::move(request), configuration.limits, std::nullopt,
                              configuration.bodyFilter ? std::shared_ptr<BodyFilter>(configuration.bodyFilter())
                                                       : nullptr};
    // `done` runs once on the transport's thread; it hands its hold on this request over to the main loop, so
    // the request (and the transport it holds) is never released on the transport's own thread.
    auto id = transport_->start(std::move(transfer), [self = shared_from_this(), request = std::move(sent)](TransportReply reply) mutable {
        MainLoop::shared().post([self = std::move(self), request = std::move(request), reply = std::move(reply)]() mutable {
            self->received(std::move(request), std::move(reply));
        });
    });
    {
        std::lock_guard lock(transferMutex_);
        transferID_ = id;
    }
    // A cancel from another thread may have come before the identifier was known.
    if (cancelRequested_) transport_->cancel(id);
}

void DataRequest::received(URLRequest sent, TransportReply reply) {
    {
        std::lock_guard lock(transferMutex_);
        transferID_ = 0;
    }
    if (finished_) return;
    Response response{std::move(sent), std::move(reply.http), std::move(reply.data), std::move(reply.error)};
    if (!response.error && response.http && session_->configuration().validatesStatus &&
        (response.http->statusCode < 200 || response.http->statusCode > 299))
        response.error = Error{ErrorKind::http, "Response status code was unacceptable: " +
                                                    std::to_string(response.http->statusCode) + "."};
    if (response.error && response.error->kind != ErrorKind::cancelled && session_->interceptor() &&
        retryCount_ < session_->configuration().maximumRetryCount)
        return askRetrier(std::move(response));
    deliver(response);
}

void DataRequest::askRetrier(Response response) {
    auto answered = std::make_shared<bool>(false);
    auto failed = std::make_shared<Response>(std::move(response));
    session_->interceptor()->retry(*failed, *session_, retryCount_, [self = shared_from_this(), answered, failed](RetryResult result) {
        if (std::exchange(*answered, true) || self->finished_) return;
        switch (result.kind) {
        case RetryResult::Kind::retry:
            ++self->retryCount_;
            self->attempt();
            break;
        case RetryResult::Kind::retryWithDelay:
            ++self->retryCount_;
            self->pendingRetry_ = MainLoop::shared().postAfter(result.delay, [self] { self->attempt(); });
            break;
        case RetryResult::Kind::doNotRetry: self->deliver(*failed); break;
        case RetryResult::Kind::doNotRetryWithError:
            if (result.error) failed->error = std::move(result.error);
            self->deliver(*failed);
            break;
        }
    });
}

void DataRequest::deliver(const Response& response) {
    if (std::exchange(finished_, true)) return;
    pendingRetry_.cancel();
    // Released after the call, so nothing the completion captured outlives the request's end.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) completion(response);
}

} // namespace zorvane
