#pragma once

namespace zorvane {

// ALSA prints its own complaints (a missing card, a bad configuration) on stderr; the widget reports failures
// as values instead. Safe to call often.
void silenceAlsaErrors();

} // namespace zorvane
