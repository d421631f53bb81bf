/*
 * Classifies connection errors by their kind and the prefixes of their messages, using the
 * constants in the header, and builds the error texts and stop reports that every implementation
 * shares. An error is only recognized when its message starts with one of those prefixes. A change
 * to how errors are worded must keep the prefixes, or the errors are no longer classified.
 */
#include "platform/hub/HubConnectionInterface.h"

#include "platform/hub/HubConnectionDelegate.h"

namespace zorvane {

bool HubConnectionInterface::nothingAnswered(const Error& error) {
    // Both conditions must hold: a network-kind error with some other message counts as an answer
    // from the server.
    return error.kind == ErrorKind::network &&
           (error.message.starts_with(cannotResolve) || error.message.starts_with(cannotConnect));
}

std::optional<HubConnectionInterface::ServerClose> HubConnectionInterface::serverClose(const Error& error) {
    std::string_view text = error.message;
    if (text.starts_with(webSocketClosedByServer)) {
        text.remove_prefix(webSocketClosedByServer.size());
        // The code is read up to the closing parenthesis, or to the end when there is none. For
        // example, "The server closed the WebSocket (code 1009)" gives the words "WebSocket close
        // code 1009" with messageTooBig set.
        const auto code = text.substr(0, text.find(')'));
        return ServerClose{.words = "WebSocket close code " + std::string(code), .messageTooBig = code == "1009"};
    }
    if (!text.starts_with(closedByServer)) return std::nullopt;
    text.remove_prefix(closedByServer.size());
    // "The server closed the connection: ERROR", or "The server closed the connection." without one.
    if (text.starts_with(": ")) {
        // The words after ": " are kept as they are. nothingReceived is set only when they begin
        // with serverTimedOut.
        const auto words = text.substr(2);
        return ServerClose{.words = std::string(words), .nothingReceived = words.starts_with(serverTimedOut)};
    }
    // An exact "." means the server closed the connection without an error, so the words are empty
    // and both flags are false. Any other text after the prefix is not recognized and gives
    // nullopt.
    if (text == ".") return ServerClose{};
    return std::nullopt;
}

bool HubConnectionInterface::answeredByServer(const Result<boost::json::value>& outcome) {
    // A success always counts as answered. A failure counts only when its message starts with
    // serverReported.
    return outcome || outcome.error().message.starts_with(serverReported);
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
    // Only a pending open is reported as a failed open. Connected, reconnecting or any other
    // previous state is reported as a close without an error.
    if (previous == HubConnectionState::connecting) {
        listener->connectionDidFailToOpen(Error{ErrorKind::cancelled, "The connection was stopped before it opened."});
    } else {
        listener->connectionDidClose(std::nullopt);
    }
}

} // namespace zorvane
