#pragma once

#include "records/NewChatMessage.h"
#include "store/DatabaseChat.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zorvane {

// What the ends of hub connections taught the widget during the customer's session: each server's limit on
// one hub message, the ends each of the customer's texts met unanswered, and the texts that one end left it
// unclear which of them the server stopped at. Held by the session, so that a chat screen opened again starts
// from what the last one learned; the store keeps a copy for a later process.
class HubCuts {
  public:
    // The session's own: a new customer learns afresh.
    static std::shared_ptr<HubCuts> current();

    struct Ends {
        int ends = 0;
        // Of them, closes of the server's with words about the text (not its time-out).
        int closes = 0;
    };

    // What this record knew of `store` is read in once: the texts' ends, and the limit of `server`.
    void readIn(DatabaseChat& store, const std::string& server);

    // A hub message of more than `bytes` is not taken by `server`; `words`, what it said when it closed a
    // connection for one.
    using Limit = DatabaseChat::HubLimit;
    std::optional<Limit> limit(const std::string& server) const;
    // Keeps the smallest limit learned, here and in `store`. Says whether it is smaller than the one known.
    bool learnLimit(DatabaseChat* store, const std::string& server, const Limit& limit);

    // One more end met by the text under `tempChatId`, kept in `store` too; its ends so far.
    Ends countEnd(DatabaseChat* store, const std::string& tempChatId, bool close);
    // The text was answered, failed or is sent again afresh: nothing more is held against it.
    void forget(DatabaseChat* store, const std::string& tempChatId);
    // An end came that was not held against the text, unanswered: its run of ends starts over.
    void endRunOf(DatabaseChat* store, const std::string& tempChatId);

    // Texts an end left it unclear which of them the server stopped at: until each is answered or failed, the
    // queue goes out one message at a time, each after the answer to the one before, so that the next end
    // names one.
    void suspect(const std::vector<std::string>& tempChatIds);
    // Suspects no longer in `queued` (withdrawn, failed by another way) are let go.
    void keepSuspectsAmong(const std::vector<NewChatMessage>& queued);
    bool oneAtATime() const;

  private:
    mutable std::mutex mutex_;
    bool endsRead_ = false;
    std::set<std::string> serversRead_;
    std::map<std::string, Limit> limits_;
    std::map<std::string, Ends> ends_;
    std::set<std::string> suspects_;
};

} // namespace zorvane
