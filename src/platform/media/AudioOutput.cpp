#include "platform/media/AudioOutput.h"

#include "platform/media/AlsaAudioOutput.h"
#include "platform/media/InstalledFactory.h"
#include "platform/runloop/MainLoop.h"
#include "platform/runloop/ManualClock.h"

namespace zorvane {

namespace {

InstalledFactory<AudioOutput::Factory>& installed() {
    static InstalledFactory<AudioOutput::Factory> factory;
    return factory;
}

} // namespace

std::unique_ptr<AudioOutput> AudioOutput::make() {
    if (auto factory = installed().get()) return factory();
    // Under a manual clock the player's time is not real time: sound would run away from it.
    if (dynamic_cast<ManualClock*>(&MainLoop::shared().clock())) return nullptr;
    if (!AlsaAudioOutput::deviceAvailable()) return nullptr;
    return std::make_unique<AlsaAudioOutput>();
}

AudioOutput::Factory AudioOutput::installFactory(Factory factory) {
    return installed().exchange(std::move(factory));
}

} // namespace zorvane
