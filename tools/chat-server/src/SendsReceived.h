#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::chatserver {

// A text a send carried, kept in a bounded number of bytes whatever its length: whole while it is short (an
// id, a file name, most messages), else as its first bytes and its SHA-256 digest, which still tells it
// from any other text.
class SentText {
  public:
    // Texts up to this long are kept whole; a longer one keeps this many of its first bytes.
    static constexpr std::size_t keptBytes = 64;

    SentText() = default;
    explicit SentText(std::string_view text);

    // Whether the text was `text`.
    bool is(std::string_view text) const;
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    // The whole text, or its first keptBytes bytes.
    const std::string& prefix() const { return prefix_; }

  private:
    std::string prefix_;
    // SHA-256 in hexadecimal, of a text longer than keptBytes only.
    std::string digest_;
    std::size_t size_ = 0;
};

// Every message the customer's side sent, as it arrived and before the server folds a repeat into the row it
// keeps: each message of a "NewChat", "SendPrivateMessage" or "BulkNewChat" call, and each file of an upload.
// The server keeps one row per provisional id, so a message sent twice shows only here. Holds the newest
// `capacity` entries, each of a bounded size; any thread may use it.
class SendsReceived {
  public:
    struct Entry {
        enum class Kind { hub, upload };
        Kind kind = Kind::hub;
        std::string method;         // the hub method, or "upload"
        SentText tempChatId;        // empty when none was given
        SentText conversationUid;   // as the call names it; empty when it names none
        SentText content;           // the message's text, or the file's name
        SentText caption;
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
