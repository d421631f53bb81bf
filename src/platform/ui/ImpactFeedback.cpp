/*
 * Counts impacts per generator and appends each impact's style to one process-wide list, which
 * only clearRecordedImpacts empties.
 */
#include "platform/ui/ImpactFeedback.h"

namespace zorvane {
namespace {

std::vector<ImpactFeedback::Style>& impacts() {
    static std::vector<ImpactFeedback::Style> list;
    return list;
}

} // namespace

void ImpactFeedback::impactOccurred() {
    ++impactCount_;
    impacts().push_back(style_);
}

const std::vector<ImpactFeedback::Style>& ImpactFeedback::recordedImpacts() { return impacts(); }

void ImpactFeedback::clearRecordedImpacts() { impacts().clear(); }

} // namespace zorvane
