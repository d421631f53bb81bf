#include "platform/hub/HubConnectionInterface.h"

#include "platform/hub/HubConnectionDelegate.h"

namespace zorvane {

bool HubConnectionInterface::nothingAnswered(const Error& error) {
    return error.kind == ErrorKind::network &&
           (error.message.starts_with(cannotResolve) || error.message.starts_with(cannotConnect));
}

Error HubConnectionInterface::notOpen(std::string_view call, const std::string& method) {
    std::string text = "Cannot ";
    text.append(call).append(" \"").append(method).append("\": the connection is not open.");
    return Error{ErrorKind::network, std::move(text)};
}

Error HubConnectionInterface::stoppedBeforeCompletion() {
    return Error{ErrorKind::cancelled, "The connection was stopped before the invocation completed."};
}

void HubConnectionInterface::reportStopped(HubConnectionState previous) const {
    auto listener = delegate().lock();
    if (!listener) return;
    if (previous == HubConnectionState::connecting) {
        listener->connectionDidFailToOpen(Error{ErrorKind::cancelled, "The connection was stopped before it opened."});
    } else {
        listener->connectionDidClose(std::nullopt);
    }
}

} // namespace zorvane
