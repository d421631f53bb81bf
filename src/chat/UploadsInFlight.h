#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace zorvane {

class DatabaseChat;

// The uploads of attachment rows that this process has under way, by provisional id, from the moment their
// rows are made until the outcome is stored. The store keeps a record of each too, and a process that dies
// leaves its records behind: a stored record whose upload no screen of this process runs will never be
// finished, and its row is failed (and can be sent again) when a screen next opens the conversation.
class UploadsInFlight {
  public:
    static UploadsInFlight& shared();

    // Marks the uploads as under way, here and in the store. False, and nothing marked, when one of them
    // is under way already: a second upload of the same row is not started.
    bool begin(DatabaseChat& store, const std::vector<std::string>& tempChatIds, const std::string& conversationUid);
    // Their outcome is stored: the marks go.
    void end(DatabaseChat& store, const std::vector<std::string>& tempChatIds);
    bool isRunning(const std::string& tempChatId) const;
    // Forgets this process's uploads and keeps the store's records: what a process that dies leaves behind.
    void forgetAll();

    // The conversation's stored records that no upload of this process stands behind; their records go.
    std::vector<std::string> takeStranded(DatabaseChat& store, const std::string& conversationUid) const;

  private:
    mutable std::mutex mutex_;
    std::set<std::string> running_;
};

} // namespace zorvane
