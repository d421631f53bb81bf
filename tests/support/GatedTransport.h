#pragma once

#include "platform/net/Transport.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::testing {

// Hands every transfer to another transport, for tests, and changes when or how it goes: while held,
// transfers wait to go out until `release` (downloads a log-out finds under way); while the disk is full, a
// reply says its file could not be written, as libcurl's transport does when a write fails.
class GatedTransport final : public Transport {
  public:
    explicit GatedTransport(std::shared_ptr<Transport> inner) : inner_(std::move(inner)) {}

    // Transfers started from now on wait.
    void hold() { holdOnly({}); }
    // From now on only transfers whose URL holds `part` wait (a history page, not the token request).
    void holdOnly(std::string part) {
        std::lock_guard lock(state_->mutex);
        state_->holding = true;
        state_->heldUrlPart = std::move(part);
    }
    // Transfers started from now on go at once; those waiting go on waiting.
    void letThrough() { setHolding(false); }
    // The waiting transfers go out, and those started from now on go at once.
    void release() {
        std::vector<std::function<void()>> held;
        {
            std::lock_guard lock(state_->mutex);
            state_->holding = false;
            state_->heldUrlPart.clear();
            held = std::exchange(state_->held, {});
        }
        for (auto& start : held) start();
    }
    std::size_t heldCount() const {
        std::lock_guard lock(state_->mutex);
        return state_->held.size();
    }
    // Replies handed on so far (each posted to the main loop by its `done`).
    std::size_t repliesHandedOn() const {
        std::lock_guard lock(state_->mutex);
        return state_->repliesHandedOn;
    }
    void setDiskFull(bool full) {
        std::lock_guard lock(state_->mutex);
        state_->diskFull = full;
    }

    TransferID start(TransportRequest request, Done done) override {
        const std::string url = request.request.url;
        auto go = [inner = inner_, state = state_, request = std::move(request), done = std::move(done)]() mutable {
            return inner->start(std::move(request), [state, done = std::move(done)](TransportReply reply) {
                bool diskFull = false;
                {
                    std::lock_guard lock(state->mutex);
                    diskFull = state->diskFull;
                }
                if (diskFull)
                    reply = TransportReply{std::nullopt, std::nullopt,
                                           Error{ErrorKind::io, "Could not write the download file."}};
                done(std::move(reply));
                std::lock_guard lock(state->mutex);
                ++state->repliesHandedOn;
            });
        };
        {
            std::lock_guard lock(state_->mutex);
            if (state_->holding && url.find(state_->heldUrlPart) != std::string::npos) {
                // Not cancellable while it waits; the tests that hold transfers release them.
                state_->held.push_back([go = std::move(go)]() mutable { go(); });
                return 0;
            }
        }
        return go();
    }
    void cancel(TransferID id) override { inner_->cancel(id); }
    void shutdown() override {
        inner_->shutdown();
        release();
    }

  private:
    void setHolding(bool holding) {
        std::lock_guard lock(state_->mutex);
        state_->holding = holding;
    }

    struct State {
        std::mutex mutex;
        bool holding = false;
        bool diskFull = false;
        std::string heldUrlPart;
        std::size_t repliesHandedOn = 0;
        std::vector<std::function<void()>> held;
    };
    std::shared_ptr<Transport> inner_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace zorvane::testing
