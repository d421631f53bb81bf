/*
 * Keeps styled runs that cover the text without gaps. The constructor makes one run, `append`
 * shifts the other string's runs by the current length, and `addAttributes` splits runs at the
 * range's ends before merging into the runs wholly inside it.
 */
#include "platform/ui/AttributedString.h"

#include <algorithm>

namespace zorvane {

AttributedString::AttributedString(std::string text, TextAttributes attributes) : text_(std::move(text)) {
    // Empty text has no runs, so every lookup gives default attributes.
    if (!text_.empty()) runs_.push_back({{0, text_.size()}, std::move(attributes)});
}

TextAttributes AttributedString::attributesAt(std::size_t index) const {
    for (const auto& run : runs_)
        if (index >= run.range.location && index < run.range.end()) return run.attributes;
    return {};
}

void AttributedString::append(const AttributedString& other) {
    std::size_t offset = text_.size();
    text_ += other.text_;
    for (auto run : other.runs_) {
        // For example, appending "cd" to "ab" moves its run {0, 2} to {2, 2}.
        run.range.location += offset;
        runs_.push_back(std::move(run));
    }
}

void AttributedString::splitAt(std::size_t index) {
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        Run& run = runs_[i];
        // Splits only strictly inside a run; an index on a run boundary or past the end leaves the
        // runs as they are.
        if (index > run.range.location && index < run.range.end()) {
            Run tail{{index, run.range.end() - index}, run.attributes};
            run.range.length = index - run.range.location;
            runs_.insert(runs_.begin() + static_cast<long>(i) + 1, std::move(tail));
            return;
        }
    }
}

void AttributedString::addAttributes(const TextAttributes& attributes, TextRange range) {
    // The range is clipped to the text: in "hello", {3, 10} covers bytes 3 to 5, and an empty or
    // out-of-range range changes nothing.
    std::size_t end = std::min(range.end(), text_.size());
    if (range.location >= end) return;
    splitAt(range.location);
    // For one run {0, 5} and range {1, 2}: splitting at 1 gives {0,1},{1,4}, then splitting at 3
    // gives {0,1},{1,2},{3,2}, and only {1,2} is merged.
    splitAt(end);
    for (auto& run : runs_)
        if (run.range.location >= range.location && run.range.end() <= end)
            run.attributes = run.attributes.merged(attributes);
}

} // namespace zorvane
