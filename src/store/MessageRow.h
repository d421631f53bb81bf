/*
 * Turns the single X-macro column list into two views that stay in step: a constexpr array holding
 * each column's name and declared type as text, and an enum giving each column its zero-based
 * position, with `count` one past the last. Both expand the same list in the same order, so
 * `columns[status]` is the status column's entry. Adding a column to the list moves every later
 * index up by one and raises `count`. The static_assert then stops compilation until its 48 is
 * raised as well.
 */
#pragma once

#include <array>
#include <string_view>

// The message row of CUSTOMERCONVERSATIONS, written once: each column's name, its declared type and the
// `ConversationsByUUID` field it holds, in the table's column order (after the row number ID). The values
// bound to the INSERT and both UPDATE statements and the reads of a row come from this list. The statements
// keep their own text, irregular spacing included, because the table's declared names and types come out of
// it; a test checks that each of them names exactly these columns in this order.
// X(column, declaredType, field)
#define ZORVANE_MESSAGE_ROW(X)                                                                                      \
    X(cid, INTEGER, id)                                                                                             \
    X(customerId, INTEGER, customerId)                                                                              \
    X(customerConnectionId, TEXT, customerConnectionId)                                                             \
    X(customerEmail, TEXT, customerEmail)                                                                           \
    X(toUserId, INTEGER, toUserId)                                                                                  \
    X(agentId, INTEGER, agentId)                                                                                    \
    X(status, TEXT, status)                                                                                         \
    X(tempChatId, TEXT, tempChatId)                                                                                 \
    X(fromUserId, INTEGER, fromUserId)                                                                              \
    X(groupId, INTEGER, groupId)                                                                                    \
    X(conversationId, INTEGER, conversationId)                                                                      \
    X(content, TEXT, content)                                                                                       \
    X(timestamp, TEXT, timestamp)                                                                                   \
    X(sender, TEXT, sender)                                                                                         \
    X(receiver, TEXT, receiver)                                                                                     \
    X(type, TEXT, type)                                                                                             \
    X(source, TEXT, source)                                                                                         \
    X(groupName, TEXT, groupName)                                                                                   \
    X(forwardedTo, INTEGER, forwardedTo)                                                                            \
    X(tiggerevent, INTEGER, tiggerevent)                                                                            \
    X(customerName, TEXT, customerName)                                                                             \
    X(conversationUid, TEXT, conversationUid)                                                                       \
    X(isAgentReplied, BOOL, isAgentReplied)                                                                         \
    X(isResolved, Bool, isResolved)                                                                                 \
    X(isFromWidget, BOOL, isFromWidget)                                                                             \
    X(isPrivate, BOOL, isPrivate)                                                                                   \
    X(childConversationCount, INTEGER, childConversationCount)                                                      \
    X(conversationType, TEXT, conversationType)                                                                     \
    X(pageId, TEXT, pageId)                                                                                         \
    X(pageName, TEXT, pageName)                                                                                     \
    X(base64Image, TEXT, base64Image)                                                                               \
    X(fileLocalUri, TEXT, fileLocalUri)                                                                             \
    X(isRecordUpdated, BOOL, isRecordUpdated)                                                                       \
    X(isNewMessageReceive, BOOL, isNewMessageReceive)                                                               \
    X(isDownloading, BOOL, isDownloading)                                                                           \
    X(isSeen, BOOL, isSeen)                                                                                         \
    X(isUpdateStatus, BOOL, isUpdateStatus)                                                                         \
    X(isShowLocalFiles, BOOL, isShowLocalFiles)                                                                     \
    X(isNotNewChat, BOOL, isNotNewChat)                                                                             \
    X(isWelcomeMessage, BOOL, isWelcomeMessage)                                                                     \
    X(caption, TEXT, caption)                                                                                       \
    X(isFailed, BOOL, isFailed)                                                                                     \
    X(isReceived, BOOL, isReceived)                                                                                 \
    X(rating, INTEGER, rating)                                                                                      \
    X(feedback, TEXT, feedback)                                                                                     \
    X(isFeedback, BOOL, isFeedback)                                                                                 \
    X(voiceDuration, TEXT, voiceDuration)                                                                           \
    X(createdOn, DATE, createdOn)

namespace zorvane::messagerow {

// One column as its source text. Both views point at string literals made by the preprocessor's #
// operator, so they live for the whole program and copying a Column copies no characters.
struct Column {
    // The column's name exactly as spelled in the list, odd spellings included, for example
    // "tiggerevent".
    std::string_view name;
    // The declared type as listed, with its case kept: isResolved gives "Bool", not "BOOL", which
    // matches the CREATE statement's text.
    std::string_view declaredType;
};

// Stringizes the first two arguments of each entry and drops the field. The trailing comma is
// allowed in a braced list, so the last entry needs no special case.
#define ZORVANE_MESSAGE_ROW_COLUMN(column, declaredType, field) Column{#column, #declaredType},
// Class template argument deduction makes this std::array<Column, 48> from the initializer, so the
// size follows the list and is never written by hand.
inline constexpr std::array columns{ZORVANE_MESSAGE_ROW(ZORVANE_MESSAGE_ROW_COLUMN)};
#undef ZORVANE_MESSAGE_ROW_COLUMN

// Positions in `columns`, for reading a row by column.
#define ZORVANE_MESSAGE_ROW_INDEX(column, declaredType, field) column,
// Each column name becomes an unscoped enumerator counting up from 0: cid is 0, customerId is 1
// and createdOn is 47. `count` comes last, so it equals the number of columns, 48. Because the
// enumerators sit directly in zorvane::messagerow, names such as status or type are taken in that
// namespace.
enum Index : int { ZORVANE_MESSAGE_ROW(ZORVANE_MESSAGE_ROW_INDEX) count };
#undef ZORVANE_MESSAGE_ROW_INDEX

// Holds only while the list has exactly 48 entries. A column added to or dropped from the list
// fails compilation here until the number is changed, a point at which the 48 placeholders of the
// INSERT and UPDATE texts must follow as well.
static_assert(columns.size() == 48 && count == 48);

} // namespace zorvane::messagerow
