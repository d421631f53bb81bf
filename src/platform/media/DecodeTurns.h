#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace zorvane {

class Image;

// The turns in which the platform's own picture decodes run (a picked photo's file, an image document in the
// viewer), so that they share the library's one memory budget with every other decode, and the copy they keep
// of a picture at the size it is shown. The layer that holds the budget installs both; until then a turn
// starts at once and a picture is kept whole.
class DecodeTurns {
  public:
    // Held while the decode runs and what it makes of the picture is made; dropping the last copy gives the
    // memory back, from any thread.
    using Turn = std::shared_ptr<void>;
    using Start = std::function<void(Turn)>;
    struct Service {
        // Starts `start` (on the main loop) once `bytes` fit; before that asks `wanted`, and when it says no
        // runs `givenUp` instead.
        std::function<void(std::uint64_t bytes, Start start, std::function<bool()> wanted,
                           std::function<void()> givenUp)>
            take;
        // A copy just large enough to cover width x height pixels; the image itself when it is no larger.
        std::function<std::shared_ptr<const Image>(const std::shared_ptr<const Image>&, std::uint32_t width,
                                                   std::uint32_t height)>
            downscaledToCover;
    };

    static void install(Service service);

    // Main loop only, like the budget's queue.
    static void take(std::uint64_t bytes, Start start, std::function<bool()> wanted,
                     std::function<void()> givenUp);
    static std::shared_ptr<const Image> downscaledToCover(const std::shared_ptr<const Image>& image,
                                                          std::uint32_t width, std::uint32_t height);
};

} // namespace zorvane
