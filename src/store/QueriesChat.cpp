#include "store/QueriesChat.h"

#include "store/MessageRow.h"

namespace zorvane {

namespace {

// The message row's 48 columns, each written by `item`, joined by `separator`, in the table's order.
template <class Item> std::string messageColumnList(Item item, std::string_view separator = ", ") {
    std::string out;
    for (const messagerow::Column& column : messagerow::columns) {
        if (!out.empty()) out += separator;
        out += item(column);
    }
    return out;
}

std::string messageAssignments() {
    return messageColumnList([](const messagerow::Column& c) { return std::string(c.name) + " = ?"; });
}

} // namespace

QueriesChat::QueriesChat()
    : ChatModel("CREATE TABLE IF NOT EXISTS CUSTOMERCONVERSATIONS (ID INTEGER PRIMARY KEY AUTOINCREMENT, " +
                messageColumnList([](const messagerow::Column& c) {
                    return std::string(c.name) + " " + std::string(c.declaredType);
                }) +
                ")"),
      SaveChatData("INSERT INTO CUSTOMERCONVERSATIONS (" +
                   messageColumnList([](const messagerow::Column& c) { return std::string(c.name); }) + ") VALUES (" +
                   messageColumnList([](const messagerow::Column&) { return std::string("?"); }, ",") + ")"),
      ChatFilesModel("CREATE TABLE IF NOT EXISTS CUSTOMERCONVERSATIONFILES (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                     "fid INTEGER, customerId INTEGER, conversationUid TEXT, url TEXT, type TEXT, icon TEXT, "
                     "documentName TEXT, tempChatId TEXT, isLocalFile BOOL)"),
      SaveChatFilesData("INSERT INTO CUSTOMERCONVERSATIONFILES (fid, customerId, conversationUid, url, type, icon, "
                        "documentName, tempChatId, isLocalFile) VALUES (?,?,?,?,?,?,?,?,?)"),
      GetAllConversation("SELECT * FROM CUSTOMERCONVERSATIONS WHERE conversationUid = ? ORDER BY createdOn DESC"),
      // A message's attachments are the file rows of its customer under its server id, or under its
      // provisional id while it has none. Matching the file row's conversation text against the
      // message's numeric conversation id as well would hand one message the attachments of others.
      GetConversationFilesData("SELECT * FROM CUSTOMERCONVERSATIONFILES WHERE customerId = ? AND fid = ? ORDER BY ID"),
      GetConversationFilesDataByTempId(
          "SELECT * FROM CUSTOMERCONVERSATIONFILES WHERE customerId = ? AND tempChatId = ? ORDER BY ID"),
      GetLastConversation("SELECT * FROM CUSTOMERCONVERSATIONS ORDER BY cid DESC"),
      updateChatData("UPDATE CUSTOMERCONVERSATIONS SET " + messageAssignments() + " WHERE (tempChatId = ?)"),
      // One attachment row per entry: the first row still carrying the provisional id. Rewriting every row
      // of the message with each entry in turn would leave all of them holding the first entry.
      updateChatFiles("UPDATE CUSTOMERCONVERSATIONFILES SET fid = ?, customerId = ?, conversationUid = ?, url = ?, "
                      "type = ?, icon = ?, documentName = ?, tempChatId = ?, isLocalFile = ? WHERE ID = (SELECT ID "
                      "FROM CUSTOMERCONVERSATIONFILES WHERE tempChatId = ? ORDER BY ID LIMIT 1)"),
      updateChatDataById("UPDATE CUSTOMERCONVERSATIONS SET " + messageAssignments() + " WHERE (cid = ?)"),
      // The entry at a given position rewrites the row at that position among the message's rows.
      updateChatFilesById("UPDATE CUSTOMERCONVERSATIONFILES SET fid = ?, customerId = ?, conversationUid = ?, url = "
                          "?, type = ?, icon = ?, documentName = ?, tempChatId = ?, isLocalFile = ? WHERE ID = "
                          "(SELECT ID FROM CUSTOMERCONVERSATIONFILES WHERE fid = ? ORDER BY ID LIMIT 1 OFFSET ?)"),
      UnSendNewChatMessage(
          "CREATE TABLE IF NOT EXISTS UNSENDNEWCHATMESSAGE (ID INTEGER PRIMARY KEY AUTOINCREMENT, tempChatId TEXT, "
          "customerId INTEGER, name TEXT, cnic TEXT, contactNo TEXT, emailaddress TEXT, sender TEXT, agentId INTEGER, "
          "groupId INTEGER, message TEXT, source TEXT, conversationUId TEXT, isResolved BOOL, isWelcomeMessage BOOL, "
          "connectionId TEXT, isFromWidget BOOL, ipAddress TEXT, notifyMessage TEXT, channelid TEXT, type TEXT, "
          "documentOrignalname TEXT, documentName TEXT, documentType TEXT, mobileToken TEXT, timezone TEXT, "
          "timestamp TEXT, topicId TEXT, topicMessage TEXT, caption TEXT, isReceived BOOL ,rating INTEGER, feedback "
          "TEXT, voiceDuration TEXT)"),
      SaveUnSendNewChatMessage(
          "INSERT INTO UNSENDNEWCHATMESSAGE (tempChatId, customerId, name, cnic, contactNo, emailaddress, sender, "
          "agentId, groupId, message, source, conversationUId, isResolved, isWelcomeMessage, connectionId, "
          "isFromWidget, ipAddress, notifyMessage, channelid, type, documentOrignalname, documentName, documentType, "
          "mobileToken, timezone, timestamp, topicId, topicMessage, caption, isReceived ,rating, feedback, "
          "voiceDuration) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
      GetAllUnSendNewChats("SELECT * FROM UNSENDNEWCHATMESSAGE WHERE (isReceived = false)") {}

const QueriesChat& QueriesChat::string() {
    static const QueriesChat instance;
    return instance;
}

} // namespace zorvane
