#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/URL.h"
#include "platform/media/MediaTime.h"

#include <functional>
#include <memory>
#include <optional>

namespace zorvane {

// One audio file that a player can play. Making an item starts reading the whole file on a worker (FFmpeg),
// so the main loop never waits for a decoder: until that read ends the duration is indefinite (NaN seconds);
// once it ends the item is ready to play and its duration is the length of the audio that really decodes,
// whatever the container claims; a file that does not decode leaves the item failed, with its error.
//
// Items are shared: a player holds its current item, and a cell may hold the same one. Everything but the
// constructor belongs to the main loop's thread.
class PlayerItem {
  public:
    // Posted on the default notification center, with the item (a shared pointer) as object and no
    // details, when a player's playback reaches the item's end.
    static constexpr const char* didPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTime";

    enum class Status { unknown, readyToPlay, failed };
    using DurationObserver = std::function<void(MediaTime duration)>;

    // Only local files play; any other URL fails the item (players never fetch).
    explicit PlayerItem(URL url);
    ~PlayerItem();
    PlayerItem(const PlayerItem&) = delete;
    PlayerItem& operator=(const PlayerItem&) = delete;

    const URL& url() const;
    Status status() const;
    // Why the item failed; none unless it did.
    std::optional<Error> error() const;

    // Indefinite until the file has been read, then the decoded length (at timescale 1000000000).
    MediaTime duration() const;
    // The length the file's container states, read from its header at the first call (a bounded read of
    // the first bytes, cached; the decoded length once that is known); indefinite when it states none or
    // the file does not open.
    MediaTime assetDuration() const;

    // Calls `observer` with the current duration now (the initial value) and with each new value later
    // (once, when the read ends), on the main loop, while the token lives.
    [[nodiscard]] ObserverToken observeDuration(DurationObserver observer);

    // Input that a read never goes past, so a hostile file costs bounded work.
    static constexpr double maximumSeconds = 4 * 60 * 60.0;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace zorvane
