/*
 * Forwards decode turns and downscaling to a service installed under a mutex. When none is
 * installed, a turn starts at once and the image is kept unchanged.
 */
#include "platform/media/DecodeTurns.h"

#include <mutex>

namespace zorvane {

namespace {

std::mutex& decodeServiceMutex() {
    static std::mutex mutex;
    return mutex;
}

DecodeTurns::Service& installedDecodeService() {
    static DecodeTurns::Service service;
    return service;
}

DecodeTurns::Service currentDecodeService() {
    std::lock_guard lock(decodeServiceMutex());
    return installedDecodeService();
}

} // namespace

void DecodeTurns::install(Service service) {
    std::lock_guard lock(decodeServiceMutex());
    installedDecodeService() = std::move(service);
}

void DecodeTurns::take(std::uint64_t bytes, Start start, std::function<bool()> wanted,
                       std::function<void()> givenUp) {
    // A copy is taken under the lock, so the service runs outside it and an install during the
    // call does not affect this call.
    auto service = currentDecodeService();
    if (service.take) return service.take(bytes, std::move(start), std::move(wanted), std::move(givenUp));
    if (wanted && !wanted()) {
        if (givenUp) givenUp();
        return;
    }
    // Without a service, wanted is asked only once, and start runs synchronously with a null turn.
    start(nullptr);
}

std::shared_ptr<const Image> DecodeTurns::downscaledToCover(const std::shared_ptr<const Image>& image,
                                                            std::uint32_t width, std::uint32_t height) {
    auto service = currentDecodeService();
    return service.downscaledToCover ? service.downscaledToCover(image, width, height) : image;
}

} // namespace zorvane
