/*
 * Keeps each item's status, error and decoded length in a shared State. The constructor either
 * fails a non-file URL at once or measures the file on the global queue and posts the result back
 * to the main loop, where finishRead applies it if the State still exists. Duration observers sit
 * in a map keyed by ever-growing ids and hear the ready length from finishRead. The destructor
 * only raises the cancel flag that the worker's read checks.
 */
#include "platform/media/PlayerItem.h"

#include "platform/media/AudioDecoder.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/MainLoop.h"

#include <atomic>
#include <cmath>
#include <map>
#include <vector>

namespace zorvane {

// Held by shared pointer so the worker and tokens can hold it weakly and see whether the item is
// gone.
struct PlayerItem::State : std::enable_shared_from_this<State> {
    explicit State(URL url) : url(std::move(url)) {}

    URL url;
    Status status = Status::unknown;
    std::optional<Error> error;
    double seconds = std::nan("");
    // The container's stated length, once asked for (NaN when it states none).
    std::optional<double> declared;
    // Tells the worker's read to give up when the item goes away.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    std::map<std::uint64_t, DurationObserver> observers;
    std::uint64_t nextObserver = 1;

    MediaTime duration() const {
        return status == Status::readyToPlay ? MediaTime::fromSeconds(seconds) : MediaTime::indefiniteTime();
    }

    void finishRead(Result<double> measured) {
        if (measured) {
            status = Status::readyToPlay;
            seconds = measured.value();
        } else {
            status = Status::failed;
            error = measured.error();
        }
        // A failed read calls no observer, so observers keep the indefinite duration they were
        // first given.
        if (status != Status::readyToPlay) return;
        // An observer may add or remove observers: call those registered now that are still there.
        std::vector<std::uint64_t> ids;
        for (const auto& entry : observers)
            ids.push_back(entry.first);
        for (auto id : ids) {
            auto found = observers.find(id);
            if (found == observers.end()) continue;
            // Copied so that an observer removing itself does not destroy the function while it
            // runs.
            auto observer = found->second;
            observer(duration());
        }
    }
};

PlayerItem::PlayerItem(URL url) : state_(std::make_shared<State>(std::move(url))) {
    if (!state_->url.isFileURL()) {
        state_->status = Status::failed;
        state_->error =
            Error{ErrorKind::invalidValue, "Only local audio files play: " + state_->url.absoluteString()};
        return;
    }
    // The worker captures the state only weakly, so a pending read never keeps a destroyed item's
    // state alive.
    DispatchQueue::global().async(
        [path = state_->url.path(), cancelled = state_->cancelled, weak = std::weak_ptr<State>(state_)] {
            auto measured = AudioDecoder::measure(path, maximumSeconds, cancelled.get());
            // Once cancelled, nothing is posted to the main loop.
            if (cancelled->load()) return;
            MainLoop::shared().post([weak, measured = std::move(measured)]() mutable {
                if (auto state = weak.lock()) state->finishRead(std::move(measured));
            });
        });
}

PlayerItem::~PlayerItem() {
    state_->cancelled->store(true);
}

const URL& PlayerItem::url() const {
    return state_->url;
}
PlayerItem::Status PlayerItem::status() const {
    return state_->status;
}
std::optional<Error> PlayerItem::error() const {
    return state_->error;
}
MediaTime PlayerItem::duration() const {
    return state_->duration();
}

MediaTime PlayerItem::assetDuration() const {
    State& state = *state_;
    if (state.status == Status::readyToPlay) return state.duration();
    if (!state.declared) {
        // Set to NaN before trying, so a file that does not open is cached as having no length and
        // never reopened.
        state.declared = std::nan("");
        if (state.url.isFileURL())
            if (auto decoder = AudioDecoder::open(state.url.path()))
                state.declared = decoder.value()->declaredSeconds();
    }
    return MediaTime::fromSeconds(*state.declared);
}

ObserverToken PlayerItem::observeDuration(DurationObserver observer) {
    // An empty observer gets an empty token and is never called.
    if (!observer) return {};
    // Ids start at 1 and only grow, so a removed id is never reused by a later observer.
    auto id = state_->nextObserver++;
    state_->observers.emplace(id, observer);
    observer(state_->duration());
    // The token holds the state weakly: ending it after the item is gone does nothing.
    return ObserverToken([weak = std::weak_ptr<State>(state_), id] {
        if (auto state = weak.lock()) state->observers.erase(id);
    });
}

} // namespace zorvane
