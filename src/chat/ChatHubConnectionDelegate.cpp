/*
 * Forwards each hub connection event to the chat screen only while it still exists and is not
 * closed, and checks this again before every call.
 */
#include "chat/ChatHubConnectionDelegate.h"

#include "chat/ChatViewController.h"

namespace zorvane {

std::shared_ptr<ChatViewController> ChatHubConnectionDelegate::liveController() const {
    auto screen = controller.lock();
    // A closed screen counts as gone, so events that reach it after it closed are dropped, like
    // those that arrive after it was freed.
    return screen && !screen->isClosed() ? screen : nullptr;
}

void ChatHubConnectionDelegate::connectionDidOpen(HubConnectionInterface&) {
    if (auto screen = liveController()) screen->connectionDidOpen();
    // The screen is looked up again because handling the open event may have closed it, and then
    // no join is announced.
    if (auto screen = liveController()) screen->customerJoined();
}

void ChatHubConnectionDelegate::connectionDidFailToOpen(const Error& error) {
    if (auto screen = liveController()) screen->connectionDidFailToOpen(error);
}

void ChatHubConnectionDelegate::connectionDidClose(const std::optional<Error>& error) {
    if (auto screen = liveController()) screen->connectionDidClose(error);
}

void ChatHubConnectionDelegate::connectionWillReconnect(const Error& error) {
    if (auto screen = liveController()) screen->connectionWillReconnect(error);
}

void ChatHubConnectionDelegate::connectionDidReconnect() {
    if (auto screen = liveController()) screen->connectionDidReconnect();
}

void ChatHubConnectionDelegate::connectionDidSkipMessage(const Error& error) {
    if (auto screen = liveController()) screen->connectionDidSkipMessage(error);
}

} // namespace zorvane
