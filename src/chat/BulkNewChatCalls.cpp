/*
 * Splits queued new-chat messages into "BulkNewChat" hub calls in queue order. Each call's byte
 * count starts at the size of a call with an empty list, and a call is closed before a message
 * would push it over the budget.
 */
#include "chat/BulkNewChatCalls.h"

#include "platform/foundation/Log.h"
#include "platform/hub/HubProtocol.h"
#include "platform/json/Json.h"
#include "platform/json/RecordCoder.h"

#include <utility>

namespace zorvane {

std::vector<BulkNewChatCalls::Call> BulkNewChatCalls::split(const std::vector<NewChatMessage>& messages,
                                                             std::size_t budget) {
    // The call with its one argument, an empty list; each message adds itself, and a comma after the first.
    static const std::size_t emptyCall = [] {
        boost::json::array arguments;
        arguments.emplace_back(boost::json::array());
        return HubProtocol::invocationSize("BulkNewChat", arguments);
    }();
    std::vector<Call> calls;
    boost::json::array list;
    Call call{.bytes = emptyCall};
    const auto close = [&] {
        call.arguments.emplace_back(std::exchange(list, {}));
        calls.push_back(std::exchange(call, Call{.bytes = emptyCall}));
    };
    for (const auto& message : messages) {
        auto value = json::encodeValue(message);
        if (!value) {
            Log::print("A queued message cannot be encoded (" + value.error().message + "); it is left out");
            continue;
        }
        const std::size_t size = json::serializedSize(*value);
        // The list check lets a message larger than the budget open a call on its own. Example:
        // empty call 40, budget 100, messages of 30 and 35 bytes: the first makes 70, the second
        // would make 106, so the call closes.
        if (!list.empty() && call.bytes + 1 + size > budget) close();
        call.bytes += size + (list.empty() ? 0 : 1);
        list.push_back(std::move(*value));
        call.tempChatIds.push_back(message.tempChatId.value_or(""));
    }
    if (!list.empty()) close();
    return calls;
}

} // namespace zorvane
