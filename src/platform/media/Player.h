#pragma once

#include "platform/media/MediaTime.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zorvane {

class DispatchQueue;
class PlayerItem;

// Plays one item at a time. The player's clock is the main loop's: current time moves with the loop's
// uptime while the rate is above zero and the item is ready, so tests drive playback with the manual clock.
// Sound goes to an `AudioOutput` (ALSA where the machine has a playback device); without one playback runs
// silently with the same times and events.
//
// When playback reaches the end of the item the player stops there (rate 0, current time = duration) and
// posts `PlayerItem::didPlayToEndTimeNotification` for the item, once per arrival at the end.
//
// Periodic time observers are called with the current time: each time playback has moved on by their interval
// (counted from where it started), and once when playback starts, stops (pause or end), or jumps (seek).
// Everything belongs to the main loop's thread; nothing is delivered after the player is gone.
class Player {
  public:
    using TimeObserver = std::function<void(MediaTime time)>;
    // What `addPeriodicTimeObserver` hands out; removing it ends the observation.
    struct TimeObserverToken {
        std::uint64_t id = 0;
        friend bool operator==(const TimeObserverToken&, const TimeObserverToken&) = default;
    };
    using SeekCompletion = std::function<void(bool finished)>;

    explicit Player(std::shared_ptr<PlayerItem> item = nullptr);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    const std::shared_ptr<PlayerItem>& currentItem() const;
    // Plays `item` from its start from now on, keeping the rate; null leaves the player without an item.
    void replaceCurrentItem(std::shared_ptr<PlayerItem> item);

    // 0 when paused, 1 when playing at normal speed; any non-negative rate plays at that speed.
    float rate() const;
    void setRate(float rate);
    void play() { setRate(1.0f); }
    void pause() { setRate(0.0f); }

    // Moves playback to `time` (clamped to the item's length once that is known), keeping the rate; the
    // completion, if any, runs on the main loop with true, or with false when a later seek or a change of
    // item replaced this one first (or the time was invalid, or there is no item).
    void seek(MediaTime time, SeekCompletion completion = nullptr);
    // At timescale 1000000000; zero without an item.
    MediaTime currentTime() const;

    // Calls `observer` on `queue` as the class comment says, every `interval` (at least 1 ms) while playing.
    TimeObserverToken addPeriodicTimeObserver(MediaTime interval, DispatchQueue& queue,
                                              TimeObserver observer);
    // Ends an observation of this player; a token it did not hand out, or one removed already, is ignored.
    void removeTimeObserver(const TimeObserverToken& token);

  private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace zorvane
