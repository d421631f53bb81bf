#pragma once

#include <optional>
#include <string>

namespace zorvane {

// Why a REST call failed, beside the failure text its callback receives, so that a caller can tell a lost
// connection from a refused token without reading the text.
struct ApiError {
    enum class Kind {
        // No URL could be formed from the client's root; nothing was sent.
        invalidURL,
        // The request body could not be written; nothing was sent.
        encoding,
        // No reply arrived, or the transfer broke off (connection refused or lost, time limit, truncated body).
        transport,
        // The server answered with a status outside 2xx, whatever its body held.
        status,
        // A 2xx reply that carries no reply record: no body, not JSON, or JSON of another shape.
        decoding,
        // A 2xx reply whose record says the call did not succeed.
        refused,
    };

    Kind kind = Kind::transport;
    // The reply's HTTP status, when one arrived.
    std::optional<int> statusCode;
    // The failure text, exactly as the untyped failure callback receives it ("Optional(401)", "nil", ...).
    std::string text;
    // What failed, for a console line, where the text does not say it: the status of a refused reply, the
    // transfer's error (a time-out), or the key that did not decode. Empty when the text says it all.
    std::string reason;
    // What the server said of a refusal: the "message" of a failed reply's envelope, or of a status outside
    // 2xx the "message" of its JSON body or its text/plain body; on one line and cut short (its control
    // characters made blanks). For console lines and a person's eyes; the failure's text never carries it.
    std::optional<std::string> serverMessage;

    // The kind a failure text alone tells (for a failure that did not come with its error): "Optional(N)" a
    // status outside 2xx or a refusal, "Please check your internet connection" no URL, anything else
    // ("nil") no reply.
    static ApiError fromText(const std::string& text);
    // A message a server gave, fit for a console line as `serverMessage` is: none for none or an empty one.
    static std::optional<std::string> consoleMessage(const std::optional<std::string>& message);

    // The same failure; the reason only describes it.
    bool operator==(const ApiError& other) const {
        return kind == other.kind && statusCode == other.statusCode && text == other.text;
    }
    // The failure for a console line: the reason when there is one, else the text.
    const std::string& line() const { return reason.empty() ? text : reason; }
};

} // namespace zorvane
