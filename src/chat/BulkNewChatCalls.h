#pragma once

#include "records/NewChatMessage.h"

#include <boost/json/array.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace zorvane {

// The unsent queue's flush as hub calls: as many "BulkNewChat" calls as it takes to keep each one's hub
// message within a byte budget, the messages in the queue's order; a message alone over the budget goes in a
// call of its own. A hub server closes the connection of a client whose message passes its limit, and
// with it everything sent behind that message: one call carrying the whole queue would hold back every text
// for the sake of one, or of their sum.
class BulkNewChatCalls {
  public:
    // A hub server's default limit on one message (the common server's): a sound budget, whatever the server.
    static constexpr std::size_t defaultBudget = 32 * 1024;

    struct Call {
        // The call's arguments as they go on the wire: one, the list of messages.
        boost::json::array arguments;
        std::vector<std::string> tempChatIds;
        // Its hub message, with its record separator.
        std::size_t bytes = 0;
    };

    static std::vector<Call> split(const std::vector<NewChatMessage>& messages, std::size_t budget);
};

} // namespace zorvane
