/*
 * Swaps ALSA's error printer for a handler that discards every message, the first time it is
 * called in the process.
 */
#include "platform/media/AlsaSupport.h"

#include <alsa/asoundlib.h>

namespace zorvane {

namespace {

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void silenceAlsaErrors() {
    static const bool once = [] {
        snd_lib_error_set_handler(ignoreAlsaError);
        return true;
    }();
    (void)once;
}

} // namespace zorvane
