/*
 * Builds, from one message record, the strings that the message cells show: the local time, the
 * first letter of a name, the delivery image name, the file name, the resolution wording and a key
 * that stays stable for each message. Date parsing and formatting go through formatters cached for
 * each thread, so repeated calls on one thread reuse the same objects instead of building new
 * ones.
 */
#include "cells/MessageCellTexts.h"

#include "platform/foundation/DateFormatter.h"
#include "records/ConversationsByUUID.h"
#include "toolkit/StringOperations.h"

#include <map>
#include <tuple>

namespace zorvane {
namespace {

constexpr std::string_view serverPattern = "yyyy-MM-dd'T'HH:mm:ss";
constexpr std::string_view shownPattern = "dd MMM yy h:mm a";

// ICU formatters cost far more to build than to use, and are not thread-safe: one per thread and use.
const DateFormatter& serverFormatter() {
    // Built on the first call on each thread, then reused for the life of that thread.
    thread_local const DateFormatter formatter = DateFormatter::machine(std::string(serverPattern), TimeZone::utc());
    return formatter;
}

const DateFormatter& shownFormatter(const TimeZone& zone, const Locale& locale) {
    // Keyed by the zone and locale identifiers; each distinct pair seen on a thread adds one entry
    // that is never removed.
    thread_local std::map<std::tuple<std::string, std::string>, DateFormatter> formatters;
    std::tuple key{zone.identifier(), locale.identifier()};
    if (auto found = formatters.find(key); found != formatters.end()) return found->second;
    DateFormatter made{std::string(shownPattern)};
    made.setTimeZone(zone);
    made.setLocale(locale);
    // `emplace` returns the new entry, and its reference stays valid because nodes of a `std::map`
    // never move.
    return formatters.emplace(std::move(key), std::move(made)).first->second;
}

} // namespace

std::optional<std::string> utcToLocal(std::string_view dateStr, const TimeZone& zone, const Locale& locale) {
    auto date = serverFormatter().date(dateStr);
    // Text that does not match the server pattern gives no value instead of a wrong time.
    if (!date) return std::nullopt;
    return shownFormatter(zone, locale).string(*date);
}

std::string messageTimeText(const ConversationsByUUID& row) {
    if (!row.timestamp) return {};
    // An absent timestamp and an unreadable one both give empty text.
    return utcToLocal(*row.timestamp).value_or(std::string());
}

std::string getFirstLetterOfString(std::string_view username) { return substringTo(username, 1); }

std::string_view deliveryStatusImageName(const ConversationsByUUID& row) {
    // A failed message shows its failure view alone: "sending" beside it would say two things at once.
    if (row.isFailed == true) return {};
    const bool seen = row.isSeen.value_or(false);
    // The "sending" image wins even over a seen state: for example, `isNotNewChat` true with
    // `isUpdateStatus` absent gives "send_messagetime" whatever `isSeen` says.
    if (row.isNotNewChat.value_or(false) && !row.isUpdateStatus.value_or(false)) return "send_messagetime";
    return seen ? "read_reciept" : "tick";
}

std::string shownFileName(const ConversationsByUUID& row) {
    if (row.content && !row.content->empty()) return *row.content;
    const FileDataModel* file = row.files && !row.files->empty() ? &row.files->front() : nullptr;
    if (!file) return {};
    // An empty original name falls through to the stored name, and an absent stored name gives
    // empty text.
    if (file->documentOriginalName && !file->documentOriginalName->empty()) return *file->documentOriginalName;
    return file->documentName.value_or("");
}

std::string resolutionWords(std::string_view notifyMessage, std::string_view agentName) {
    if (!notifyMessage.empty()) return std::string(notifyMessage);
    std::string words = "This conversation has been resolved";
    // With no agent name the result is "This conversation has been resolved.".
    if (!agentName.empty()) words += " by " + std::string(agentName);
    return words + ".";
}

std::string systemRowText(const ConversationsByUUID& row) {
    if (row.content && !row.content->empty()) return *row.content;
    // A row that is not a resolution and has no content gives empty text.
    return row.isResolved == true ? resolutionWords({}) : std::string();
}

std::string messageKey(const ConversationsByUUID& row) {
    // The prefixes keep the two id spaces apart: provisional id "5" gives "temp:5" and server id 5
    // gives "id:5", so they never match.
    if (row.tempChatId && !row.tempChatId->empty()) return "temp:" + *row.tempChatId;
    return "id:" + std::to_string(row.id);
}

} // namespace zorvane
