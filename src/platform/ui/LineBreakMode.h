/*
 * Six ways to wrap, clip or truncate text, each with a fixed integer value.
 */
#pragma once

namespace zorvane {

enum class LineBreakMode {
    byWordWrapping = 0,
    byCharWrapping = 1,
    byClipping = 2,
    byTruncatingHead = 3,
    byTruncatingTail = 4,
    byTruncatingMiddle = 5,
};

} // namespace zorvane
