#pragma once

namespace zorvane {

// The names under which the toast facility keeps its state on views it does not own (`View::setAttached`).
struct ToastKeys {
    // On the host view: the toasts on screen or fading, oldest first; the toasts waiting; the activity view.
    static constexpr const char* activeToasts = "zorvane.toast.activeToasts";
    static constexpr const char* queue = "zorvane.toast.queue";
    static constexpr const char* activityView = "zorvane.toast.activityView";
    // On a toast view: its completion, the duration and point it waits with, its display timer.
    static constexpr const char* completion = "zorvane.toast.completion";
    static constexpr const char* duration = "zorvane.toast.duration";
    static constexpr const char* point = "zorvane.toast.point";
    static constexpr const char* timer = "zorvane.toast.timer";
    // On a toast view: set once its fade-out has begun, so that a tap, the timer or a hide request
    // arriving while it fades does not take it off (and report it, and advance the queue) a second time.
    static constexpr const char* hiding = "zorvane.toast.hiding";
};

} // namespace zorvane
