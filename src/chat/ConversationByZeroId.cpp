/*
 * Defines the shared list of rows dropped for lacking server ids.
 */
#include "chat/ConversationByZeroId.h"

namespace zorvane {

std::optional<std::vector<ConversationsByUUID>> conversationByZeroId;

} // namespace zorvane
