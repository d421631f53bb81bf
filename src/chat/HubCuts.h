#pragma once

#include "records/NewChatMessage.h"
#include "store/DatabaseChat.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

// What the ends of hub connections taught the widget during the customer's session: each server's limit on
// one hub message, the largest message each server was seen to take, the ends each of the customer's texts
// met unanswered, why a text was failed, and the texts that one end left it unclear which of them the server
// stopped at. Held by the session, so that a chat screen opened again starts from what the last one learned;
// the store keeps a copy for a later process.
class HubCuts : public std::enable_shared_from_this<HubCuts> {
  public:
    // The session's own: a new customer learns afresh.
    static std::shared_ptr<HubCuts> current();

    struct Ends {
        int ends = 0;
        // Of them, closes of the server's with words about the text (not its time-out).
        int closes = 0;
    };

    // What this record knew of `store` is read in once: the texts' ends and failures, and the limit of
    // `server`.
    void readIn(DatabaseChat& store, const std::string& server);

    // A hub message of more than `bytes` is not taken by `server`; `words`, what it said when it closed a
    // connection for one.
    using Limit = DatabaseChat::HubLimit;
    std::optional<Limit> limit(const std::string& server) const;
    // The limit a server's close names in its words: "... the maximum size of 32768 bytes." (the project's chat
    // server), "The maximum message size of 32768B was exceeded." (the common server's, with its detailed
    // errors).
    static std::optional<std::size_t> limitNamedIn(std::string_view words);
    // Whether the server's own words name the limit; otherwise a WebSocket close for a message too big taught
    // it, and such a close names no size.
    static bool namedByTheServer(const Limit& limit);
    // Keeps the limit learned, here and in `store`: one the server's words name outweighs one a close for a
    // message too big taught; of two alike, the smaller stands. Says whether the limit known changed.
    bool learnLimit(DatabaseChat* store, const std::string& server, const Limit& limit);

    // `server` took a hub message of `bytes` (it answered it, or shows the text it carried): a limit under it
    // that only a close for a message too big taught goes, here and in `store`. A text such a close of its own
    // failed that is larger still is not covered by what the server took: it stays failed, and the smallest
    // of them keeps a limit standing in its place. The withdrawal frees, their failures let go, the texts
    // refused before they went that the limit standing lets through, and those failed on their own close at
    // no more than the server took; `requeue` queues them again in the commit of `store` that withdraws the
    // limit, so that a screen closed or a process ended right after finds them queued, not failed for a
    // limit no longer known. Says whether a limit went.
    using Requeue = std::function<void(std::vector<std::string> freed)>;
    bool carried(DatabaseChat* store, const std::string& server, std::size_t bytes, const Requeue& requeue = {});
    // The largest hub message `server` was seen to take in this session.
    std::size_t largestCarried(const std::string& server) const;

    // One more end met by the text under `tempChatId`, kept in `store` too; its ends so far.
    Ends countEnd(DatabaseChat* store, const std::string& tempChatId, bool close);
    // The text was answered, failed or is sent again afresh: nothing more is held against it.
    void forget(DatabaseChat* store, const std::string& tempChatId);
    // An end came that was not held against the text, unanswered: its run of ends starts over.
    void endRunOf(DatabaseChat* store, const std::string& tempChatId);

    // Why the text under `tempChatId` was failed. The store keeps it with the failed row (see
    // DatabaseChat::failUnsentMessage); here it is kept for the session.
    using Failure = DatabaseChat::TextFailure;
    void noteFailure(const std::string& tempChatId, Failure failure);
    std::optional<Failure> failure(const std::string& tempChatId) const;
    // The text is sent again, or the server shows it holds it: no failure stands against it.
    void forgetFailure(DatabaseChat* store, const std::string& tempChatId);

    // Texts an end left it unclear which of them the server stopped at: until each is answered or failed, the
    // queue goes out one message at a time, each after the answer to the one before, so that the next end
    // names one.
    void suspect(const std::vector<std::string>& tempChatIds);
    // Suspects no longer in `queued` (withdrawn, failed by another way) are let go.
    void keepSuspectsAmong(const std::vector<NewChatMessage>& queued);
    bool oneAtATime() const;

  private:
    // The store's copy of `server`'s limit becomes the one known here, or goes; false where the file could not
    // let it go (the next change tries again).
    bool storeKnownLimit(DatabaseChat& store, const std::string& server);
    // The limit of `server` the store at `path` could not take is written once the file takes writes.
    void oweLimitToTheFile(const std::string& path, const std::string& server);

    mutable std::mutex mutex_;
    bool textsRead_ = false;
    std::set<std::string> serversRead_;
    std::map<std::string, Limit> limits_;
    // Servers whose limit in the store is not yet the one known here.
    std::set<std::string> limitsOwedToTheStore_;
    std::map<std::string, std::size_t> carried_;
    std::map<std::string, Ends> ends_;
    std::map<std::string, Failure> failures_;
    std::set<std::string> suspects_;
};

} // namespace zorvane
