/*
 * Keeps listeners in a map from the lowercased method name to entries in registration order. Each
 * entry is shared, so a delivery's snapshot stays valid after a removal. add hands out increasing
 * ids with handles that watch this collection, while remove and contains search every method by
 * id. deliver looks up the lowercased name, checks the argument count, and runs handlers from a
 * copy until one fails to decode or keepGoing says stop.
 */
#include "platform/hub/HubListeners.h"

#include "platform/hub/HubLog.h"

#include <algorithm>
#include <cctype>

namespace zorvane {

namespace {

std::string lowercased(std::string_view text) {
    std::string out(text);
    // The cast through unsigned char keeps bytes above 127 valid for tolower. Each byte is lowered
    // on its own, so "SendMessage" and "sendmessage" share one list.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

HubListenerHandle HubListeners::add(const std::string& method, Listener listener) {
    // Ids start at 1 and are never reused, so a stale handle cannot remove a listener added later.
    const std::uint64_t id = nextId_++;
    byMethod_[lowercased(method)].push_back(std::make_shared<Entry>(Entry{id, std::move(listener)}));
    return HubListenerHandle(weak_from_this(), id);
}

void HubListeners::remove(std::uint64_t id) {
    for (auto method = byMethod_.begin(); method != byMethod_.end(); ++method) {
        auto& entries = method->second;
        auto found = std::find_if(entries.begin(), entries.end(), [id](const auto& entry) { return entry->id == id; });
        if (found == entries.end()) continue;
        // A delivery in progress holds the entry (and the running handler) and skips it from now on.
        (*found)->removed = true;
        entries.erase(found);
        // An emptied method is erased, so its next message reports noListener. The return right
        // after means the erased iterator is never advanced.
        if (entries.empty()) byMethod_.erase(method);
        return;
    }
}

bool HubListeners::contains(std::uint64_t id) const {
    return std::any_of(byMethod_.begin(), byMethod_.end(), [id](const auto& method) {
        return std::any_of(method.second.begin(), method.second.end(),
                           [id](const auto& entry) { return entry->id == id; });
    });
}

HubDelivery HubListeners::deliver(const std::string& method, const boost::json::array& arguments, const HubLog& log,
                                  const std::function<bool()>& keepGoing) {
    auto found = byMethod_.find(lowercased(method));
    if (found == byMethod_.end()) {
        // A message nobody listens to is only a warning, while the wrong argument count and decode
        // failures below are logged as errors.
        log.print(HubLogLevel::warning, "No listener for \"" + method + "\".");
        return HubDelivery::noListener;
    }
    if (arguments.size() != 1) {
        log.print(HubLogLevel::error, "Dropped \"" + method + "\": expected one argument, got " +
                                          std::to_string(arguments.size()) + ".");
        return HubDelivery::wrongArgumentCount;
    }
    // A snapshot: a handler may add or remove listeners of the same method.
    const auto entries = found->second;
    // Entries added during this loop are not in the copy. Removed ones are still in it but carry
    // the removed flag.
    for (const auto& entry : entries) {
        if (entry->removed) continue;
        auto handled = entry->listener(arguments[0]);
        if (!handled) {
            const auto& error = handled.error();
            // The method name and where decoding failed; never the argument itself.
            log.print(HubLogLevel::error, "Dropped \"" + method + "\": its argument does not decode (" +
                                              errorKindName(error.kind) + " at " +
                                              (error.path.empty() ? "the top level" : error.path) + ").");
            // Stops at the first handler that fails, so the handlers after it do not run for this
            // message.
            return HubDelivery::undecodable; // every handler of the method decodes the same way
        }
        // An empty keepGoing never stops the loop.
        if (keepGoing && !keepGoing()) break;
    }
    return HubDelivery::delivered;
}

} // namespace zorvane
