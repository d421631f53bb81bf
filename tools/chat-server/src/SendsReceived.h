#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::chatserver {

// Every message the customer's side sent, as it arrived and before the server folds a repeat into the row it
// keeps: each message of a "NewChat", "SendPrivateMessage" or "BulkNewChat" call, and each file of an upload.
// The server keeps one row per provisional id, so a message sent twice shows only here. Holds the newest
// `capacity` entries; any thread may use it.
class SendsReceived {
  public:
    struct Entry {
        enum class Kind { hub, upload };
        Kind kind = Kind::hub;
        std::string method;          // the hub method, or "upload"
        std::string tempChatId;      // empty when none was given
        std::string conversationUid; // as the call names it; empty when it names none
        std::string content;         // the message's text, or the file's name
        std::string caption;
    };

    explicit SendsReceived(std::size_t capacity = 10000) : capacity_(capacity) {}

    void add(Entry entry);
    std::vector<Entry> entries() const;
    // Hub messages (uploads) received under the provisional id.
    std::size_t hubSends(std::string_view tempChatId) const { return count(Entry::Kind::hub, tempChatId); }
    std::size_t uploads(std::string_view tempChatId) const { return count(Entry::Kind::upload, tempChatId); }

  private:
    std::size_t count(Entry::Kind kind, std::string_view tempChatId) const;

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
};

} // namespace zorvane::chatserver
