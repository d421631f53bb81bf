/*
 * Holds one process-wide text measurer behind a mutex. `shared()` reads the current measurer and
 * `install()` swaps in a new one, handing back the previous one.
 */
#include "platform/ui/TextMeasurer.h"

#include "platform/ui/FixedWidthTextMeasurer.h"

#include <mutex>
#include <utility>

namespace zorvane {
namespace {

std::mutex& measurerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const TextMeasurer>& current() {
    // A fixed-width measurer is built on first use, so `shared()` works before anything is
    // installed.
    static std::shared_ptr<const TextMeasurer> measurer = std::make_shared<FixedWidthTextMeasurer>();
    return measurer;
}

} // namespace

const TextMeasurer& TextMeasurer::shared() {
    std::lock_guard lock(measurerMutex());
    return *current();
}

std::shared_ptr<const TextMeasurer> TextMeasurer::install(std::shared_ptr<const TextMeasurer> measurer) {
    // A null measurer is replaced with a new fixed-width one before the swap.
    if (!measurer) measurer = std::make_shared<FixedWidthTextMeasurer>();
    std::lock_guard lock(measurerMutex());
    return std::exchange(current(), std::move(measurer));
}

} // namespace zorvane
