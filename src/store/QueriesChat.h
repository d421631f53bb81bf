#pragma once

#include <string>

namespace zorvane {

// The statement texts of the local chat store. The three CREATE statements fix the file's format (table
// and column names, their order and declared types) and stay exactly as they are.
struct QueriesChat {
    const std::string ChatModel;
    const std::string SaveChatData;
    const std::string ChatFilesModel;
    const std::string SaveChatFilesData;
    const std::string GetAllConversation;
    const std::string GetConversationFilesData;
    const std::string GetConversationFilesDataByTempId;
    const std::string GetLastConversation;
    const std::string updateChatData;
    const std::string updateChatFiles;
    const std::string updateChatDataById;
    const std::string updateChatFilesById;
    const std::string UnSendNewChatMessage;
    const std::string SaveUnSendNewChatMessage;
    const std::string GetAllUnSendNewChats;

    QueriesChat();

    // The one instance every store operation takes its statements from.
    static const QueriesChat& string();
};

} // namespace zorvane
