#include "platform/net/URLSessionTask.h"

#include "platform/runloop/MainLoop.h"

namespace zorvane {

URLSessionTask::URLSessionTask(std::shared_ptr<Transport> transport, TransportRequest request, bool downloads,
                               Finish finish)
    : transport_(std::move(transport)), request_(std::move(request)), downloads_(downloads), finish_(std::move(finish)) {}

void URLSessionTask::resume() {
    auto self = shared_from_this();
    // Started from the main loop so that a failure before sending is reported there like any other.
    MainLoop::shared().post([self] {
        if (std::exchange(self->resumed_, true) || self->finished_) return;
        auto fail = [&](Error error) { self->deliver(TransportReply{std::nullopt, std::nullopt, std::move(error)}); };
        if (auto checked = self->request_.request.checkURL(); !checked) return fail(checked.error());
        if (self->downloads_) {
            const auto folder = self->request_.downloadTo.value_or(std::filesystem::path());
            // A download killed with its process leaves its file; the next one in this folder removes it.
            TemporaryFile::removeAbandoned(folder, downloadPrefix);
            auto file = TemporaryFile::make(folder, TemporaryFile::processPrefix(downloadPrefix));
            if (file) {
                self->request_.downloadTo = file->path();
                self->file_.emplace(std::move(*file));
            } else if (self->request_.memoryWhenUnwritten > 0) {
                // No file could be made (a full disk): an empty path, which opens none, so the body goes
                // into memory within its bound.
                self->request_.downloadTo = std::filesystem::path();
            } else {
                return fail(file.error());
            }
        }
        // The hold on the task moves to the main loop, so it is never released on the transport's thread.
        auto id = self->transport_->start(self->request_, [held = self](TransportReply reply) mutable {
            MainLoop::shared().post([held = std::move(held), reply = std::move(reply)]() mutable { held->deliver(std::move(reply)); });
        });
        {
            std::lock_guard lock(self->transferMutex_);
            self->transferID_ = id;
        }
        if (self->cancelRequested_) self->transport_->cancel(id);
    });
}

void URLSessionTask::cancel() {
    cancelRequested_ = true;
    Transport::TransferID id = 0;
    {
        std::lock_guard lock(transferMutex_);
        id = transferID_;
    }
    if (id) transport_->cancel(id);
    MainLoop::shared().post([self = shared_from_this()] {
        self->deliver(TransportReply{std::nullopt, std::nullopt, Error{ErrorKind::cancelled, "cancelled"}});
    });
}

void URLSessionTask::deliver(TransportReply reply) {
    if (std::exchange(finished_, true)) return;
    auto finish = std::move(finish_);
    finish_ = nullptr;
    // A body that went on in memory left its file unwritten.
    const TemporaryFile* file = file_ && !reply.error && !reply.data ? &*file_ : nullptr;
    if (finish) finish(std::move(reply), file);
    // The download is gone once its completion has returned.
    file_.reset();
}

} // namespace zorvane
