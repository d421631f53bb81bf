/*
 * Plays one item against the main loop's clock without ticking a position: the time is worked out
 * from an anchor position, the uptime of that anchor and the rate. Each change of rate, position
 * or item first re-anchors. Then it cancels and reposts the end-of-item work and every observer's
 * ticks, and restarts or stops the sound. The state lives in a shared State, so posted work and
 * queued callbacks hold only weak references and do nothing once the player is gone. Time stands
 * still until the item is ready to play, and a generation counter tells seek completions whether a
 * later seek or item change overtook them.
 */
#include "platform/media/Player.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/PlayerItem.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/MainLoop.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace zorvane {

namespace {

// Floor for observer intervals: an interval of 0 or below becomes 1 ms, not a stream of
// back-to-back ticks.
constexpr double minimumObserverInterval = 0.001;

} // namespace

struct Player::State : std::enable_shared_from_this<State> {
    struct Observer {
        double interval = 0.1;
        DispatchQueue* queue = nullptr;
        TimeObserver callback;
        ScheduledWork next;
        // Ticks count from where playback last started (or, for a later observer, from when it was added).
        double baseUptime = 0;
        // Ticks fired since baseUptime; tick n falls at baseUptime + n·interval/rate, so rounding
        // does not build up from tick to tick.
        std::int64_t ticks = 0;
    };

    MainLoop& loop = MainLoop::shared();
    std::shared_ptr<PlayerItem> item;
    ObserverToken durationToken;
    bool itemReady = false;
    float rate = 0;
    // Position in the item at `anchorUptime`; time moves from there at `rate` while `moving()`.
    double anchorPosition = 0;
    double anchorUptime = 0;
    ScheduledWork endWork;
    std::map<std::uint64_t, Observer> observers;
    std::uint64_t nextObserver = 1;
    // Bumped by every seek and item change; a seek completion reports success only if its value is
    // still current.
    std::uint64_t seekGeneration = 0;
    std::unique_ptr<AudioOutput> output;
    // AudioOutput::make is tried once; if it gives null, sound stays off for this player.
    bool outputMade = false;
    bool sounding = false;

    ~State() {
        endWork.cancel();
        for (auto& [id, observer] : observers)
            observer.next.cancel();
        if (output) output->stop();
    }

    double now() const { return loop.clock().uptime(); }
    bool moving() const { return rate > 0 && itemReady; }
    // NaN until the item is ready, which position() and seek read as no upper bound.
    double duration() const { return itemReady ? item->duration().seconds() : std::nan(""); }

    // Example: anchor 3 s, rate 2, 1.5 s of uptime since the anchor gives 6 s, cut to the duration
    // if that is shorter.
    double position() const {
        double position = anchorPosition;
        if (moving()) position += (now() - anchorUptime) * rate;
        double length = duration();
        return std::isnan(length) ? position : std::min(position, length);
    }

    void reanchor() {
        // Must run before the rate changes, so the time elapsed under the old rate is folded into
        // the anchor.
        anchorPosition = position();
        anchorUptime = now();
    }

    // Reschedules the end, the observers' ticks and the sound after any change of rate, position or item.
    void reschedule() {
        endWork.cancel();
        for (auto& [id, observer] : observers)
            observer.next.cancel();
        if (moving()) {
            // Example: duration 10 s, anchor 4 s, rate 2, so the end falls 3 s after anchorUptime.
            // A position at or past the end gives 0, so the end is due at once.
            double remaining = std::max(0.0, duration() - anchorPosition);
            endWork = loop.postAtUptime(anchorUptime + remaining / rate, [weak = weak_from_this()] {
                if (auto self = weak.lock()) self->reachEnd();
            });
            for (auto& [id, observer] : observers)
                startTicks(id, observer, anchorUptime);
        }
        updateSound();
    }

    void startTicks(std::uint64_t id, Observer& observer, double from) {
        observer.next.cancel();
        observer.baseUptime = from;
        observer.ticks = 0;
        scheduleTick(id, observer);
    }

    void scheduleTick(std::uint64_t id, Observer& observer) {
        // Uses the current rate. Callers reach this only while moving, so the rate is above zero.
        double at = observer.baseUptime + static_cast<double>(observer.ticks + 1) * observer.interval / rate;
        observer.next = loop.postAtUptime(at, [weak = weak_from_this(), id] {
            auto self = weak.lock();
            if (!self) return;
            auto found = self->observers.find(id);
            // A tick that outlived its observer, or came after a pause, stops the chain here.
            if (found == self->observers.end() || !self->moving()) return;
            ++found->second.ticks;
            // The next tick is queued before the callback runs, so a callback that pauses or
            // removes its observer cancels that tick.
            self->scheduleTick(id, found->second);
            self->deliver(id, true);
        });
    }

    void updateSound() {
        // Sound plays only while moving and before the end. The output is restarted from the
        // anchor on every reschedule.
        bool wanted = moving() && position() < duration();
        if (wanted) {
            if (!outputMade) {
                output = AudioOutput::make();
                outputMade = true;
            }
            if (output) output->start(item->url().path(), anchorPosition, rate);
            sounding = output != nullptr;
        } else if (sounding) {
            output->stop();
            sounding = false;
        }
    }

    // Calls one observer with the current time: inline from the loop's own ticks on the main queue, else
    // through its queue, after the call that caused it has returned.
    void deliver(std::uint64_t id, bool fromTick) {
        auto found = observers.find(id);
        if (found == observers.end()) return;
        MediaTime time = currentTime();
        DispatchQueue& queue = *found->second.queue;
        if (fromTick && &queue == &DispatchQueue::main()) {
            // Copied because the callback may remove its own observer, which would destroy the
            // stored function while it runs.
            auto callback = found->second.callback;
            callback(time);
            return;
        }
        // Deliveries on other queues, and those not caused by a tick, run later. They carry the
        // time as of now and are dropped if the player or the observer is gone by then.
        queue.async([weak = weak_from_this(), id, time] {
            auto self = weak.lock();
            if (!self) return;
            auto found = self->observers.find(id);
            if (found == self->observers.end()) return;
            auto callback = found->second.callback;
            callback(time);
        });
    }

    // Playback started, stopped or jumped.
    void announce(bool fromTick) {
        std::vector<std::uint64_t> ids;
        // The ids are collected first: an inline callback may add or remove observers, which would
        // break iteration over the map.
        for (const auto& entry : observers)
            ids.push_back(entry.first);
        for (auto id : ids)
            deliver(id, fromTick);
    }

    // Pins the position at the duration and sets the rate to 0. moving() then turns false, so
    // reschedule leaves no end work or ticks and stops the sound.
    void reachEnd() {
        anchorPosition = duration();
        anchorUptime = now();
        // Playback pauses at the end of the item.
        rate = 0;
        reschedule();
        announce(true);
        auto ended = item;
        NotificationCenter::defaultCenter().post(PlayerItem::didPlayToEndTimeNotification,
                                                 NotificationObject(ended));
    }

    void itemDurationChanged() {
        // Only the first change to readyToPlay counts; later duration changes are ignored.
        if (itemReady || !item || item->status() != PlayerItem::Status::readyToPlay) return;
        // Time stood still while the item was read; it starts moving now.
        itemReady = true;
        // A seek made before the item was ready kept its target unclamped; it is cut to the real
        // duration here.
        anchorPosition = std::min(anchorPosition, duration());
        anchorUptime = now();
        reschedule();
        if (moving()) announce(true);
    }

    void setItem(std::shared_ptr<PlayerItem> newItem) {
        // Dropped first, so the old item's duration changes no longer reach this state.
        durationToken.reset();
        // Pending seek completions for the old item report false.
        ++seekGeneration;
        if (sounding) {
            output->stop();
            sounding = false;
        }
        item = std::move(newItem);
        // An item not yet ready waits for its duration observation to start time moving.
        itemReady = item && item->status() == PlayerItem::Status::readyToPlay;
        anchorPosition = 0;
        anchorUptime = now();
        if (item)
            durationToken = item->observeDuration([weak = weak_from_this()](MediaTime) {
                if (auto self = weak.lock()) self->itemDurationChanged();
            });
        reschedule();
    }

    MediaTime currentTime() const {
        if (!item) return MediaTime::zero();
        return MediaTime::fromSeconds(position(), MediaTime::nanosecondTimescale);
    }
};

Player::Player(std::shared_ptr<PlayerItem> item) : state_(std::make_shared<State>()) {
    state_->setItem(std::move(item));
}

Player::~Player() = default;

const std::shared_ptr<PlayerItem>& Player::currentItem() const {
    return state_->item;
}

void Player::replaceCurrentItem(std::shared_ptr<PlayerItem> item) {
    // The same item again keeps its position and schedule.
    if (item == state_->item) return;
    state_->setItem(std::move(item));
    if (state_->moving()) state_->announce(false);
}

float Player::rate() const {
    return state_->rate;
}

void Player::setRate(float rate) {
    State& state = *state_;
    // NaN, infinity and negative rates all become 0, which pauses playback.
    rate = std::isfinite(rate) ? std::max(rate, 0.0f) : 0.0f;
    if (rate == state.rate) return;
    bool wasMoving = state.moving();
    state.reanchor();
    state.rate = rate;
    state.reschedule();
    // Observers hear of starting and stopping only; a rate change while playing reschedules ticks
    // silently.
    if (wasMoving != state.moving()) state.announce(false);
}

void Player::seek(MediaTime time, SeekCompletion completion) {
    State& state = *state_;
    double target = time.seconds();
    // A NaN time or no item means the seek is rejected. It still bumps the generation, so earlier
    // pending completions report false.
    bool accepted = !std::isnan(target) && state.item;
    if (accepted) {
        double length = state.duration();
        // Example: −2 s gives 0. 15 s with a 10 s duration gives 10 s. With no duration yet, only
        // the lower bound applies.
        target = std::max(0.0, std::isnan(length) ? target : std::min(target, length));
        state.anchorPosition = target;
        state.anchorUptime = state.now();
        state.reschedule();
        state.announce(false);
    }
    auto generation = ++state.seekGeneration;
    if (!completion) return;
    // Always posted to the main queue, even when rejected. It reports true only if no seek or item
    // change came in between.
    DispatchQueue::main().async([weak = state_->weak_from_this(), generation, accepted, completion] {
        auto self = weak.lock();
        if (self) completion(accepted && self->seekGeneration == generation);
    });
}

MediaTime Player::currentTime() const {
    return state_->currentTime();
}

Player::TimeObserverToken Player::addPeriodicTimeObserver(MediaTime interval, DispatchQueue& queue,
                                                          TimeObserver observer) {
    State& state = *state_;
    double seconds = interval.seconds();
    auto id = state.nextObserver++;
    auto& added = state.observers[id];
    // A NaN interval falls back to 0.1 s.
    added.interval = std::isnan(seconds) ? 0.1 : std::max(seconds, minimumObserverInterval);
    added.queue = &queue;
    added.callback = std::move(observer);
    // A null observer becomes a no-op, so deliver can call it without checking.
    if (!added.callback) added.callback = [](MediaTime) {};
    // While paused, no ticks are scheduled; the next reschedule that finds time moving starts
    // them.
    if (state.moving()) state.startTicks(id, added, state.now());
    return TimeObserverToken{id};
}

void Player::removeTimeObserver(const TimeObserverToken& token) {
    // An unknown or already removed token is ignored; otherwise its pending tick is cancelled
    // before the entry goes.
    auto found = state_->observers.find(token.id);
    if (found == state_->observers.end()) return;
    found->second.next.cancel();
    state_->observers.erase(found);
}

} // namespace zorvane
