#include "store/QueriesChat.h"

namespace zorvane {

QueriesChat::QueriesChat()
    : ChatModel(
          "CREATE TABLE IF NOT EXISTS CUSTOMERCONVERSATIONS (ID INTEGER PRIMARY KEY AUTOINCREMENT, cid INTEGER, "
          "customerId INTEGER, customerConnectionId TEXT, customerEmail TEXT, toUserId INTEGER, agentId INTEGER, "
          "status TEXT, tempChatId TEXT, fromUserId INTEGER, groupId INTEGER, conversationId INTEGER, content TEXT, "
          "timestamp TEXT, sender TEXT, receiver TEXT, type TEXT, source TEXT, groupName TEXT, forwardedTo INTEGER, "
          "tiggerevent INTEGER, customerName TEXT, conversationUid TEXT, isAgentReplied BOOL, isResolved Bool, "
          "isFromWidget BOOL, isPrivate BOOL, childConversationCount INTEGER, conversationType TEXT, pageId TEXT, "
          "pageName TEXT, base64Image TEXT, fileLocalUri TEXT, isRecordUpdated BOOL, isNewMessageReceive BOOL, "
          "isDownloading BOOL, isSeen BOOL, isUpdateStatus BOOL, isShowLocalFiles BOOL, isNotNewChat BOOL, "
          "isWelcomeMessage BOOL, caption TEXT, isFailed BOOL, isReceived BOOL, rating INTEGER, feedback TEXT, "
          "isFeedback BOOL, voiceDuration TEXT, createdOn DATE)"),
      SaveChatData(
          "INSERT INTO CUSTOMERCONVERSATIONS (cid, customerId, customerConnectionId, customerEmail, toUserId, "
          "agentId, status, tempChatId, fromUserId, groupId, conversationId, content, timestamp, sender, receiver, "
          "type, source, groupName, forwardedTo, tiggerevent, customerName, conversationUid, isAgentReplied, "
          "isResolved, isFromWidget, isPrivate, childConversationCount, conversationType, pageId, pageName, "
          "base64Image, fileLocalUri, isRecordUpdated, isNewMessageReceive, isDownloading, isSeen, isUpdateStatus, "
          "isShowLocalFiles, isNotNewChat, isWelcomeMessage, caption, isFailed, isReceived, rating, "
          "feedback,isFeedback, voiceDuration, createdOn) VALUES "
          "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
      ChatFilesModel("CREATE TABLE IF NOT EXISTS CUSTOMERCONVERSATIONFILES (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                     "fid INTEGER, customerId INTEGER, conversationUid TEXT, url TEXT, type TEXT, icon TEXT, "
                     "documentName TEXT, tempChatId TEXT, isLocalFile BOOL)"),
      SaveChatFilesData("INSERT INTO CUSTOMERCONVERSATIONFILES (fid, customerId, conversationUid, url, type, icon, "
                        "documentName, tempChatId, isLocalFile) VALUES (?,?,?,?,?,?,?,?,?)"),
      // Messages of the same second (the server's times have no finer grain) in the server's order, newest
      // first, whatever order they were stored in. A message still on its way (no server id yet) was sent
      // after every delivered one of its second, so it stands above them, the later sent on top.
      GetAllConversation("SELECT * FROM CUSTOMERCONVERSATIONS WHERE conversationUid = ? "
                         "ORDER BY createdOn DESC, cid = 0 DESC, cid DESC, ID DESC"),
      // A message's attachments are the file rows of its customer under its server id, or under its
      // provisional id while it has none. Matching the file row's conversation text against the
      // message's numeric conversation id as well would hand one message the attachments of others.
      GetConversationFilesData("SELECT * FROM CUSTOMERCONVERSATIONFILES WHERE customerId = ? AND fid = ? ORDER BY ID"),
      GetConversationFilesDataByTempId(
          "SELECT * FROM CUSTOMERCONVERSATIONFILES WHERE customerId = ? AND tempChatId = ? ORDER BY ID"),
      GetLastConversation("SELECT * FROM CUSTOMERCONVERSATIONS ORDER BY cid DESC"),
      updateChatData(
          "UPDATE CUSTOMERCONVERSATIONS SET cid = ?, customerId = ?, customerConnectionId = ?, customerEmail = ?, "
          "toUserId = ?, agentId = ?, status = ?, tempChatId = ?, fromUserId = ?, groupId = ?, conversationId = ?, "
          "content = ?, timestamp = ?, sender = ?, receiver = ?, type = ?, source = ?, groupName = ?, forwardedTo = ?, "
          "tiggerevent = ?, customerName = ?, conversationUid = ?, isAgentReplied = ?, isResolved = ?, isFromWidget = "
          "?, isPrivate = ?, childConversationCount = ?, conversationType = ?, pageId = ?, pageName = ?, base64Image "
          "= ?, fileLocalUri = ?, isRecordUpdated = ?, isNewMessageReceive = ?, isDownloading = ?, isSeen = ?, "
          "isUpdateStatus = ?, isShowLocalFiles = ?, isNotNewChat = ?, isWelcomeMessage = ?, caption = ? , isFailed "
          "= ?, isReceived = ? , rating = ?, feedback = ?, isFeedback = ?, voiceDuration = ?, createdOn = ? WHERE "
          "(tempChatId = ?)"),
      // One attachment row per entry: the entry at a given position rewrites the row at that position among
      // the rows of the provisional id, which the row keeps (a message without a server id reads its files
      // by it). Rewriting every row with each entry in turn would leave all of them holding the first entry.
      updateChatFiles("UPDATE CUSTOMERCONVERSATIONFILES SET fid = ?, customerId = ?, conversationUid = ?, url = ?, "
                      "type = ?, icon = ?, documentName = ?, tempChatId = ?, isLocalFile = ? WHERE ID = (SELECT ID "
                      "FROM CUSTOMERCONVERSATIONFILES WHERE tempChatId = ? ORDER BY ID LIMIT 1 OFFSET ?)"),
      updateChatDataById(
          "UPDATE CUSTOMERCONVERSATIONS SET cid = ?, customerId = ?, customerConnectionId = ?, customerEmail = ?, "
          "toUserId = ?, agentId = ?, status = ?, tempChatId = ?, fromUserId = ?, groupId = ?, conversationId = ?, "
          "content = ?, timestamp = ?, sender = ?, receiver = ?, type = ?, source = ?, groupName = ?, forwardedTo = ?, "
          "tiggerevent = ?, customerName = ?, conversationUid = ?, isAgentReplied = ?, isResolved = ?, isFromWidget = "
          "?, isPrivate = ?, childConversationCount = ?, conversationType = ?, pageId = ?, pageName = ?, base64Image "
          "= ?, fileLocalUri = ?, isRecordUpdated = ?, isNewMessageReceive = ?, isDownloading = ?, isSeen = ?, "
          "isUpdateStatus = ?, isShowLocalFiles = ?, isNotNewChat = ?, isWelcomeMessage = ?, caption = ?, isFailed = "
          "?, isReceived = ?, rating = ?, feedback = ?, isFeedback = ?, voiceDuration = ?, createdOn = ? WHERE (cid = "
          "?)"),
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
