#pragma once

#include "platform/net/Transport.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace zorvane::testing {

// Hands every transfer to another transport and changes how it ends, for tests: while held, replies wait
// until `release` (downloads still running at a chosen moment); while the disk is full, a reply says its file
// could not be written, as libcurl's transport does when a write fails.
class GatedTransport final : public Transport {
  public:
    explicit GatedTransport(std::shared_ptr<Transport> inner) : inner_(std::move(inner)) {}

    void hold() {
        std::lock_guard lock(state_->mutex);
        state_->holding = true;
    }
    // Hands on the replies held (their `done` posts to the main loop) and holds no more.
    void release() {
        std::vector<std::function<void()>> held;
        {
            std::lock_guard lock(state_->mutex);
            state_->holding = false;
            held = std::exchange(state_->held, {});
        }
        for (auto& reply : held) reply();
    }
    std::size_t heldCount() const {
        std::lock_guard lock(state_->mutex);
        return state_->held.size();
    }
    void setDiskFull(bool full) {
        std::lock_guard lock(state_->mutex);
        state_->diskFull = full;
    }

    TransferID start(TransportRequest request, Done done) override {
        return inner_->start(std::move(request), [state = state_, done = std::move(done)](TransportReply reply) {
            std::unique_lock lock(state->mutex);
            if (state->diskFull)
                reply = TransportReply{std::nullopt, std::nullopt,
                                       Error{ErrorKind::io, "Could not write the download file."}};
            if (state->holding) {
                state->held.push_back([done, reply] { done(reply); });
                return;
            }
            lock.unlock();
            done(std::move(reply));
        });
    }
    void cancel(TransferID id) override { inner_->cancel(id); }
    void shutdown() override {
        inner_->shutdown();
        release();
    }

  private:
    struct State {
        std::mutex mutex;
        bool holding = false;
        bool diskFull = false;
        std::vector<std::function<void()>> held;
    };
    std::shared_ptr<Transport> inner_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace zorvane::testing
