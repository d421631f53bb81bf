#pragma once

#include "platform/ui/Point.h"
#include "toolkit/ToastError.h"
#include "toolkit/ToastPosition.h"
#include "toolkit/ToastStyle.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace zorvane {

class Image;
class View;

// Toasts on any view (the host view): build a small box with an optional image, title and message, fade
// it in, keep it fully visible for a duration, fade it out, and report its end. While queueing is on, a
// toast handed over while another of the same host view is on screen waits until one is gone. All state
// is attached to the host and toast views. Main thread only; every delay runs on the main loop's clock.
//
// Arguments left as none take `ToastManager::shared()`'s setting at the moment of the call.

using ToastCompletion = std::function<void(bool didTap)>;

// Builds and shows a toast at a position. A request with no message, no title and no image prints
// "Error: message, title, and image are all nil" and shows nothing. An empty text counts as present.
void makeToast(View& host, std::optional<std::string> message, std::optional<double> duration = std::nullopt,
               std::optional<ToastPosition> position = std::nullopt, std::optional<std::string> title = std::nullopt,
               std::shared_ptr<const Image> image = nullptr, std::optional<ToastStyle> style = std::nullopt,
               ToastCompletion completion = {});
// The same centred at `point`; its console text is "Error: message, title, and image cannot all be nil".
void makeToast(View& host, std::optional<std::string> message, double duration, Point point,
               std::optional<std::string> title = std::nullopt, std::shared_ptr<const Image> image = nullptr,
               std::optional<ToastStyle> style = std::nullopt, ToastCompletion completion = {});

// The toast view, not yet shown; sized for the host view's bounds.
std::variant<std::shared_ptr<View>, ToastError> toastViewForMessage(const View& host, std::optional<std::string> message,
                                                                    std::optional<std::string> title,
                                                                    std::shared_ptr<const Image> image,
                                                                    const ToastStyle& style);

// Hands a built toast over for display: at once, or into the queue (see above). The point of a position
// is computed now, from the toast's size and the host view's current bounds and insets.
void showToast(View& host, std::shared_ptr<View> toast, double duration, ToastPosition position,
               ToastCompletion completion = {});
void showToast(View& host, std::shared_ptr<View> toast, double duration, Point point,
               ToastCompletion completion = {});

// Fades out the oldest active toast; nothing without one.
void hideToast(View& host);
// Fades out `toast` if it is active; a waiting toast stays in the queue.
void hideToast(View& host, View& toast);
// Optionally empties the queue, fades out every active toast (each bringing on one waiting toast when
// the queue is kept), and optionally hides the activity view.
void hideAllToasts(View& host, bool includeActivity = false, bool clearQueue = true);
// Drops every waiting toast; their completions never run.
void clearToastQueue(View& host);

// A message toast with every default; `completion` runs on the main queue `duration` seconds from now,
// whatever became of the toast (which stays the manager's duration, not this one).
void make(View& host, std::string toast, double duration, std::function<void()> completion = {});

} // namespace zorvane
