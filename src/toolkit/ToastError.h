#pragma once

namespace zorvane {

enum class ToastError {
    // A toast was requested with no message, no title and no image.
    missingParameters,
};

} // namespace zorvane
