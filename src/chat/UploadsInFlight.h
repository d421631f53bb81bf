#pragma once

#include "chat/UploadFailure.h"
#include "platform/foundation/ObserverToken.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zorvane {

class CustomerSession;
class DatabaseChat;

// The uploads of attachment rows that this process has under way for the signed-in customer, by provisional
// id, from the moment their rows are made until the outcome is stored. The store keeps a record of each too,
// and a process that dies leaves its records behind: a stored record whose upload no screen of this process
// runs will never be finished, and its row is failed (and can be sent again) when a screen next opens the
// conversation. The record belongs to the customer's session and goes with it at log-out: work that holds
// an ended record writes and sends nothing.
class UploadsInFlight {
  public:
    explicit UploadsInFlight(std::shared_ptr<CustomerSession> session);

    // The record of the session under way now.
    static std::shared_ptr<UploadsInFlight> current();

    // Marks the uploads as under way, here and in the store. False, and nothing marked, when one of them
    // is under way already: a second upload of the same row is not started.
    bool begin(DatabaseChat& store, const std::vector<std::string>& tempChatIds, const std::string& conversationUid);
    // Marks them as under way here only, for a caller that records them in the store itself (on a worker).
    bool claim(const std::vector<std::string>& tempChatIds);
    // Their outcome is stored: the marks go.
    void end(DatabaseChat& store, const std::vector<std::string>& tempChatIds);
    // The marks of this process go; the store's records are left to whoever stores the outcome with them.
    void release(const std::vector<std::string>& tempChatIds);
    bool isRunning(const std::string& tempChatId) const;
    // Forgets this process's uploads and keeps the store's records: what a process that dies leaves behind.
    void forgetAll();

    // Why the last upload of these rows failed (the server's status and what it said, or that no answer
    // came), kept in memory for the session, so that a host can show it beside the failed row and a person
    // sees whether sending it again as it is can help; a row's next upload forgets it. At most
    // `keptRefusals`, the oldest going first.
    void noteFailure(const std::vector<std::string>& tempChatIds, const UploadFailure& failure);
    std::optional<UploadFailure> failure(const std::string& tempChatId) const;
    void forgetFailure(const std::vector<std::string>& tempChatIds);
    static constexpr std::size_t keptRefusals = 256;

    // The conversation's stored records that no upload of this process stands behind; their records go.
    std::vector<std::string> takeStranded(DatabaseChat& store, const std::string& conversationUid) const;

    // Whether the customer this record was made for has logged out since.
    bool hasEnded() const;
    // Runs `work` (store writes of a worker) while the customer's session is under way; false once it has
    // ended, and `work` is not run.
    bool whileCurrent(const std::function<void()>& work) const;
    // The customer's session this record belongs to.
    const std::shared_ptr<CustomerSession>& session() const { return session_; }
    // Runs `handler` once the customer's session has ended (see CustomerSession::whenEnded).
    [[nodiscard]] ObserverToken whenEnded(std::function<void()> handler) const;

  private:
    std::shared_ptr<CustomerSession> session_;
    mutable std::mutex mutex_;
    std::set<std::string> running_;
    std::map<std::string, UploadFailure, std::less<>> refusals_;
    // The rows of refusals_, oldest first.
    std::deque<std::string> refusalOrder_;
    void forgetRefusalsLocked(const std::vector<std::string>& tempChatIds);
};

} // namespace zorvane
