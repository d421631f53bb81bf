#pragma once

#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

struct ConversationsByUUID;

// What the message cells write into their labels and status images, from one message record.

// A server time "yyyy-MM-dd'T'HH:mm:ss" (UTC, read in the POSIX locale and the Gregorian calendar) written
// "dd MMM yy h:mm a" in `zone` and `locale`; none for text of any other form. The formatters are made once
// per locale and zone on each thread.
std::optional<std::string> utcToLocal(std::string_view dateStr, const TimeZone& zone = TimeZone::current(),
                                      const Locale& locale = Locale::current());

// The time label's text of a message: its local time, or empty text when the timestamp is absent or unreadable.
std::string messageTimeText(const ConversationsByUUID& row);

// The first character (user-perceived) of the text, case unchanged; empty text for empty text.
std::string getFirstLetterOfString(std::string_view username);

// The delivery image of one of the customer's own messages: "send_messagetime" while the server has not
// confirmed a message sent as part of a conversation, else "read_reciept" once the agent has seen it and
// "tick" otherwise (an absent `isSeen` counts as not seen); no image (empty name) for a failed message, whose
// cell shows its failure view instead.
std::string_view deliveryStatusImageName(const ConversationsByUUID& row);

// The name a file message shows on its row, and the title its preview gets: the message's text (the name the
// file was sent under), else its first file's original name, else that file's stored name. A row read back from
// the store or the server's history shows the same name as the row first drawn.
std::string shownFileName(const ConversationsByUUID& row);

// The words of a resolution's row: the status's own (`notifyMessage`), else that the conversation was
// resolved, by `agentName` when it is known.
std::string resolutionWords(std::string_view notifyMessage, std::string_view agentName = {});

// What a "system" row says: its text, or, for a resolution's row that came without words, that the
// conversation was resolved.
std::string systemRowText(const ConversationsByUUID& row);

// A key that names one message for as long as it lives: its provisional id, or its server id when it has
// none. Work that finishes later (image decoding, re-uploads, downloads) carries it instead of a row index.
std::string messageKey(const ConversationsByUUID& row);

} // namespace zorvane
