/*
 * Defines each thread's list of failed rows without a server id.
 */
#include "store/ConversationByZeroId.h"

namespace zorvane {

thread_local std::optional<std::vector<ConversationsByUUID>> conversationByZeroId;

} // namespace zorvane
