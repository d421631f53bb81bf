#pragma once

#include "platform/net/Transport.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <optional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace zorvane::testing {

// Hands every transfer to another transport, for tests, and changes when or how it goes: while held,
// transfers wait to go out until `release` (downloads a log-out finds under way), and one cancelled
// meanwhile never goes out; while the disk is full, a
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
        std::vector<Held> held;
        {
            std::lock_guard lock(state_->mutex);
            state_->holding = false;
            state_->heldUrlPart.clear();
            held = std::exchange(state_->held, {});
        }
        for (auto& transfer : held) go(inner_, state_, std::move(transfer));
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
        TransferID id = 0;
        {
            std::lock_guard lock(state_->mutex);
            id = ++state_->lastID;
            if (state_->holding && request.request.url.find(state_->heldUrlPart) != std::string::npos) {
                state_->held.push_back(Held{id, std::move(request), std::move(done)});
                return id;
            }
        }
        go(inner_, state_, Held{id, std::move(request), std::move(done)});
        return id;
    }
    // A transfer still held is dropped and reports cancelled at once, without going out.
    void cancel(TransferID id) override {
        std::optional<Held> dropped;
        TransferID started = 0;
        {
            std::lock_guard lock(state_->mutex);
            const auto held = std::ranges::find(state_->held, id, &Held::id);
            if (held != state_->held.end()) {
                dropped = std::move(*held);
                state_->held.erase(held);
                ++state_->repliesHandedOn;
            } else if (const auto found = state_->started.find(id); found != state_->started.end()) {
                started = found->second;
            }
        }
        if (dropped) dropped->done(TransportReply{std::nullopt, std::nullopt, Error{ErrorKind::cancelled, "cancelled"}});
        if (started) inner_->cancel(started);
    }
    void shutdown() override {
        inner_->shutdown();
        release();
    }

  private:
    struct Held {
        TransferID id = 0;
        TransportRequest request;
        Done done;
    };
    struct State {
        std::mutex mutex;
        bool holding = false;
        std::string heldUrlPart;
        bool diskFull = false;
        std::size_t repliesHandedOn = 0;
        TransferID lastID = 0;
        std::vector<Held> held;
        std::map<TransferID, TransferID> started; // the gate's numbers, the inner transport's
    };

    void setHolding(bool holding) {
        std::lock_guard lock(state_->mutex);
        state_->holding = holding;
    }

    static void go(const std::shared_ptr<Transport>& inner, const std::shared_ptr<State>& state, Held transfer) {
        const TransferID innerID = inner->start(
            std::move(transfer.request), [state, id = transfer.id, done = std::move(transfer.done)](TransportReply reply) {
                bool diskFull = false;
                {
                    std::lock_guard lock(state->mutex);
                    diskFull = state->diskFull;
                    state->started.erase(id);
                }
                if (diskFull)
                    reply = TransportReply{std::nullopt, std::nullopt,
                                           Error{ErrorKind::io, "Could not write the download file."}};
                done(std::move(reply));
                std::lock_guard lock(state->mutex);
                ++state->repliesHandedOn;
            });
        std::lock_guard lock(state->mutex);
        // Not yet done (its reply removes it): cancellable from now on.
        state->started.emplace(transfer.id, innerID);
    }

    std::shared_ptr<Transport> inner_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace zorvane::testing
