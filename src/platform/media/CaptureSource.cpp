/*
 * Chooses the capture source for new recordings, ALSA unless a factory is installed. It also
 * implements the test tone, whose frame count is fixed at open and handed out by reads until it is
 * used up.
 */
#include "platform/media/CaptureSource.h"

#include "platform/media/AlsaCaptureSource.h"
#include "platform/media/InstalledFactory.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorvane {

namespace {

InstalledFactory<CaptureSource::Factory>& installed() {
    static InstalledFactory<CaptureSource::Factory> factory;
    return factory;
}

} // namespace

std::shared_ptr<CaptureSource> CaptureSource::make() {
    if (auto factory = installed().get()) return factory();
    return std::make_shared<AlsaCaptureSource>();
}

CaptureSource::Factory CaptureSource::installFactory(Factory factory) {
    return installed().exchange(std::move(factory));
}

Result<void> ToneCaptureSource::open(int sampleRate, int channels) {
    if (sampleRate <= 0 || channels <= 0) return Error{ErrorKind::invalidValue, "No sample rate or channels"};
    sampleRate_ = sampleRate;
    channels_ = channels;
    // For example, 2.5 seconds at 12000 Hz is 30000 frames, or 25 reads of 1200; a negative length
    // gives none, and resetting produced_ lets a reopened tone start over.
    total_ = static_cast<std::size_t>(std::llround(std::max(0.0, seconds_) * sampleRate));
    produced_ = 0;
    return Result<void>::success();
}

Result<std::size_t> ToneCaptureSource::read(std::int16_t* buffer, std::size_t frames) {
    if (sampleRate_ == 0) return Error{ErrorKind::invalidValue, "The tone was not opened"};
    std::size_t count = std::min(frames, total_ - produced_);
    for (std::size_t i = 0; i < count; ++i) {
        // Time comes from the absolute frame index, so the sine continues without a jump across
        // reads; every channel gets the same sample.
        double t = static_cast<double>(produced_ + i) / sampleRate_;
        auto sample = static_cast<std::int16_t>(
            std::lround(amplitude_ * 32767.0 * std::sin(2.0 * std::numbers::pi * frequency_ * t)));
        for (int c = 0; c < channels_; ++c)
            buffer[i * static_cast<std::size_t>(channels_) + c] = sample;
    }
    produced_ += count;
    return count;
}

} // namespace zorvane
