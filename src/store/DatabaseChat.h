#pragma once

#include "entry/ChatDatabase.h"
#include "platform/foundation/Result.h"
#include "records/ConversationsByUUID.h"
#include "records/FileDataModel.h"
#include "records/NewChatMessage.h"
#include "records/ReadReceiptRequest.h"
#include "records/UploadFilesDataModel.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane {

class CustomerSession;
class Database;
class CustomerSession;

// The local chat store: messages (CUSTOMERCONVERSATIONS), their attachments (CUSTOMERCONVERSATIONFILES)
// the queue of outgoing messages the server has not acknowledged (UNSENDNEWCHATMESSAGE), the uploads under
// way (UPLOADSINFLIGHT) and whose the file is (STORERECORD), the last two added to older files when they are
// opened, in
// "Kestrune.db" in the documents directory. Failures are printed and absorbed: callers of the operations
// below see empty or false results. Each of them is built on its typed form (`try...`, further down),
// which reports the same failure as an error apart from an empty or false answer.
class DatabaseChat : public ChatDatabase {
  public:
    // The pass phrase handed to the database before the file is first opened; a setting the host may
    // change before the store is made.
    static void setPassphraseSetting(std::string passphrase);
    static std::string passphraseSetting();

    // The largest server id that becomes "LastMessageId", the point the sync after a reconnect starts
    // from: 2^53, the largest integer every JSON reader carries exactly.
    static constexpr std::int64_t largestSyncPoint = std::int64_t{1} << 53;

    DatabaseChat();
    virtual ~DatabaseChat();
    DatabaseChat(const DatabaseChat&) = delete;
    DatabaseChat& operator=(const DatabaseChat&) = delete;

    // Full path of the database file; set by CreateChatDatabase().
    std::string databasePath;
    const std::string passphrase;

    void CreateChatDatabase() override;
    void withholdFile() override;
    void releaseFile() override;
    bool nameFileAnew(const std::vector<std::filesystem::path>& namedAs, const std::filesystem::path& to) override;
    // Posted once a withheld file is given back: what it kept from the screens is theirs to read again.
    static constexpr std::string_view fileGivenBackNotification = "chatStoreFileGivenBack";
    // Whether the file is withheld now: nothing the store is handed meanwhile is in it, only in memory.
    bool isFileWithheld() const;
    // CreateChatDatabase with its outcome: io when there is no documents directory or the file cannot be
    // opened, database when a table cannot be made (each also printed, as above).
    virtual Result<void> tryCreateChatDatabase();

    virtual void saveChatData(std::int64_t pageNumber, const ConversationsByUUID& conversation);
    virtual void saveChatIntoData(bool isUpdateById, std::int64_t pageNumber, const ConversationsByUUID& conversation);
    virtual void saveChatFilesData(std::int64_t pageNumber, const FileDataModel& conversationFiles, std::int64_t fid,
                                   std::int64_t customerId, const std::string& tempChatId,
                                   const std::string& conversationId);
    virtual bool chechIfMessageExist(std::int64_t id);
    virtual bool chechIfMessageFilesExist(std::int64_t id);
    virtual bool chechIfMessageExistWithTempId(const std::string& id);
    virtual bool chechIfMessageFilesExistWithTempId(const std::string& id);

    virtual std::vector<ConversationsByUUID> getAllConversation(const std::string& conversationId);
    virtual std::vector<ConversationsByUUID> getLastConversationItem(const std::string& conversationId);
    // The row of the conversation stored last (by its time, then by insertion); none for an empty one.
    virtual std::optional<ConversationsByUUID> getNewestConversationItem(const std::string& conversationId);

    virtual void updateConversationByTempId(std::int64_t pageNumber, const ConversationsByUUID& conversation);
    virtual void updateChatFilesData(std::int64_t pageNumber, const FileDataModel& conversationFiles, std::int64_t fid,
                                     std::int64_t customerId, const std::string& tempChatId,
                                     const std::string& conversationId);
    virtual void updateSpecifConveration(std::int64_t pageNumber, const ConversationsByUUID& conversation);
    virtual void updateConversationById(std::int64_t pageNumber, const ConversationsByUUID& conversation);
    virtual void updateChatFilesDataById(std::int64_t pageNumber, const FileDataModel& conversationFiles,
                                         std::int64_t fid, std::int64_t customerId, const std::string& tempChatId,
                                         const std::string& conversationId);
    // Rewrites the attachment row at `entryIndex` among the rows stored under `fid`.
    void updateChatFilesDataById(std::int64_t pageNumber, const FileDataModel& conversationFiles, std::int64_t fid,
                                 std::int64_t customerId, const std::string& tempChatId,
                                 const std::string& conversationId, std::size_t entryIndex);
    virtual void updateFailedStatus(const std::string& tempChatId, bool isFailed);
    // The read state of the row stored under server id `id`, and nothing else of it: a read receipt, sent or
    // received, leaves the row as it was stored (as the server sent it, with its local content).
    virtual void updateSeenState(std::int64_t id, bool isSeen);

    virtual void SaveNewChatTemprory(std::int64_t pageNumber, const NewChatMessage& conversation);
    virtual void saveNewChatIntoTempDB(std::int64_t pageNumber, const NewChatMessage& conversation);
    virtual bool chechIfNewMessageExistWithTempId(const std::string& id);
    virtual bool deleteUnSendNewChatUsingTempId(const std::string& id);
    virtual bool deleteUnSendNewChats();
    virtual std::vector<NewChatMessage> getAllUnSendNewChats();

    // Typed results. Each operation above is its `try` form with the failure turned into the empty or
    // false answer; the console lines are the same. The error's kind tells what went wrong: io when
    // there is no store file yet or it cannot be opened (nothing is printed for it), database when the
    // file is no usable database or a statement failed (the message printed, SQLite's). A compound operation (the upsert,
    // the read-receipt rewrite, the queueing) goes on after a failed check as the operation above does,
    // and reports the first failure it met.
    virtual Result<void> trySaveChatData(std::int64_t pageNumber, const ConversationsByUUID& conversation);
    virtual Result<void> trySaveChatIntoData(bool isUpdateById, std::int64_t pageNumber,
                                             const ConversationsByUUID& conversation);
    virtual Result<void> trySaveChatFilesData(std::int64_t pageNumber, const FileDataModel& conversationFiles,
                                              std::int64_t fid, std::int64_t customerId, const std::string& tempChatId,
                                              const std::string& conversationId);
    virtual Result<bool> tryChechIfMessageExist(std::int64_t id);
    virtual Result<bool> tryChechIfMessageFilesExist(std::int64_t id);
    virtual Result<bool> tryChechIfMessageExistWithTempId(const std::string& id);
    virtual Result<bool> tryChechIfMessageFilesExistWithTempId(const std::string& id);

    virtual Result<std::vector<ConversationsByUUID>> tryGetAllConversation(const std::string& conversationId);
    virtual Result<std::vector<ConversationsByUUID>> tryGetLastConversationItem(const std::string& conversationId);

    virtual Result<void> tryUpdateConversationByTempId(std::int64_t pageNumber, const ConversationsByUUID& conversation);
    virtual Result<void> tryUpdateChatFilesData(std::int64_t pageNumber, const FileDataModel& conversationFiles,
                                                std::int64_t fid, std::int64_t customerId,
                                                const std::string& tempChatId, const std::string& conversationId);
    virtual Result<void> tryUpdateSpecifConveration(std::int64_t pageNumber, const ConversationsByUUID& conversation);
    virtual Result<void> tryUpdateConversationById(std::int64_t pageNumber, const ConversationsByUUID& conversation);
    virtual Result<void> tryUpdateChatFilesDataById(std::int64_t pageNumber, const FileDataModel& conversationFiles,
                                                    std::int64_t fid, std::int64_t customerId,
                                                    const std::string& tempChatId, const std::string& conversationId,
                                                    std::size_t entryIndex);
    virtual Result<void> tryUpdateFailedStatus(const std::string& tempChatId, bool isFailed);
    virtual Result<void> tryUpdateSeenState(std::int64_t id, bool isSeen);

    virtual Result<void> trySaveNewChatTemprory(std::int64_t pageNumber, const NewChatMessage& conversation);
    virtual Result<void> trySaveNewChatIntoTempDB(std::int64_t pageNumber, const NewChatMessage& conversation);
    virtual Result<bool> tryChechIfNewMessageExistWithTempId(const std::string& id);
    virtual Result<void> tryDeleteUnSendNewChatUsingTempId(const std::string& id);
    virtual Result<void> tryDeleteUnSendNewChats();
    virtual Result<std::vector<NewChatMessage>> tryGetAllUnSendNewChats();

    // The customer's rating of a resolution that the server has not yet taken: kept in a table of its own
    // (added to files made before it existed) across closes and restarts, until a "ConversationFeedback"
    // carrying it is answered without an error. `key` names the entry; `resolvedAt` is the time of the
    // resolved status it rates ("" when not known), which tells it from a newer resolution of the same
    // conversation; `sends` counts the times it went out. The entry names the row that shows the rating by
    // its provisional id: once the server's record of the resolution has taken that row, a record of a higher
    // id is a later resolution; until then, one stamped past the tolerance after `resolvedAt` is.
    struct PendingFeedback {
        std::int64_t key = 0;
        ResolveFeedBackRequest request;
        std::string resolvedAt;
        std::int64_t sends = 0;
    };
    virtual void savePendingFeedback(const ResolveFeedBackRequest& request,
                                     const std::string& resolvedAt = "",
                                     const std::string& rowTempChatId = "");
    // Oldest first.
    virtual std::vector<PendingFeedback> getAllPendingFeedbacks();
    virtual void deletePendingFeedback(std::int64_t key);
    // One more send of the entry is under way.
    void countPendingFeedbackSend(std::int64_t key);
    // The server stamps its record of a resolution by its own clock: a record within this many seconds of a
    // status's time, either way, may be the record of that status's resolution.
    static constexpr double resolutionTolerance = 30;
    // A later status came: the ratings still pending for the conversation would be put on its resolution, and
    // go, each with a line. With `resolvedAt`, the status's time, those of an earlier time go; without it
    // (the status was answered), all of them.
    void supersedePendingFeedback(const std::string& conversationUid, const std::string& resolvedAt = "");
    // The ratings pending for the conversation that a later resolution's stored record supersedes go, each
    // with a line, and so do those the server's record of their own resolution carries (taken, the answer
    // lost), as taken. Storing such a record does this in the same commit. `unstored`: records of resolutions
    // a catch-up brought that the store could not keep, weighed as stored ones are. The keys of the ratings
    // found superseded, whether or not their removal could be written: none of them may go out.
    std::vector<std::int64_t> dropSupersededFeedback(const std::string& conversationUid,
                                                     const std::vector<ConversationsByUUID>& unstored = {});
    // A rating that went unsent: the provisional id of the row it was shown on, the time of the resolution it
    // rated, the rating, and why it was not sent. `starsTaken`: the row showed the stars this device put there,
    // and shows none from the commit that dropped it; stars the server's record there carries stay. A rating
    // the server's record carries was taken, its answer lost: it goes without being one of these.
    struct RatingNotSent {
        std::string rowTempChatId;
        std::string resolvedAt;
        std::int64_t rating = 0;
        std::string feedback;
        std::string why;
        bool starsTaken = false;
    };
    // The ratings dropped, and kept so, since the last call; oldest first. They are the customer's: held by
    // the customer's session, whoever noted them, and gone with it at log-out.
    std::vector<RatingNotSent> takeRatingsNotSent();
    // A rating dropped without the store (one it could not keep, which the server did not take), for the
    // session of the work that drops it, or for `session`.
    static void noteRatingNotSent(RatingNotSent rating);
    static void noteRatingNotSent(RatingNotSent rating, CustomerSession& session);
    // Pairs the screen's own resolution rows of the conversation with the server's records of those
    // resolutions, stamped within the tolerance of the status's time: the nearest pairs first, a record
    // carrying an own row's rating before any other. A paired record takes the own row's provisional id (and
    // its rating, while it carries none) and the own row goes. Then the ratings a later resolution supersedes
    // go. Run once a reply's records are all stored, or an own row is, in its commit. The pairs made: the own
    // row's provisional id and the record's server id. `rated`: an own row just stored for the latest status,
    // which pairs with a record stored before that status came (`newestRowKey` then) only when the record
    // has the status's very second: another is of an earlier resolution.
    struct ResolutionPair {
        std::string tempChatId;
        std::int64_t id;
    };
    struct RatedOwnRow {
        std::string tempChatId;
        std::int64_t storedAfter;
    };
    std::vector<ResolutionPair> pairResolutionRecords(const std::string& conversationUid,
                                                      const std::optional<RatedOwnRow>& rated = std::nullopt);
    // Whether the screen's own resolution row stored under `tempChatId` still stands for the server's record of
    // its resolution, which will take its place: no record of a resolution of its conversation that no own row
    // took is stamped past the tolerance after it. Such a record pairs with nothing, and is the one the
    // server's history holds; false too when no own resolution row is stored under that id.
    bool ownResolutionRowAwaitsRecord(const std::string& tempChatId);
    // The key of the newest row stored; rows stored later have larger ones.
    std::int64_t newestRowKey();

    // ---- Unsent work: each change of an item's state is one commit ----
    // Why a text of the customer's was failed (see HubCuts): kept with its failed row, so that a later process
    // says why and offers a resend only where sending again can help.
    struct TextFailure {
        std::string cause;
        // Its hub message's size.
        std::size_t bytes = 0;
        // The server will not take it as it is: no resend is offered.
        bool sendingAgainCannotHelp = false;
        // Failed on a WebSocket close for a message too big alone (or on the limit only such a close taught),
        // which names no size: what the server shows it took since may withdraw it.
        bool onATooBigCloseAlone = false;
        // Refused before it went, over the limit learned: no close was at the text itself.
        bool refusedBeforeItWent = false;
    };
    // A queued message the server will not take leaves the queue and its row is failed, in one commit, with
    // why where a text's `failure` is known; without one, no earlier reason stays beside it.
    void failUnsentMessage(const std::string& tempChatId, const std::optional<TextFailure>& failure = std::nullopt);
    // The texts' failures kept with their rows, by provisional id.
    std::map<std::string, TextFailure> recordedTextFailures();
    void forgetTextFailure(const std::string& tempChatId);
    // The server holds the customer's text under `tempChatId`: its row is not failed and no reason stays beside
    // it, in one commit. Where the file does not keep that (its disk full, or the transaction this is in rolls
    // back), it is owed to the file, as a received row the disk refused is: written by the first transaction
    // off the main loop that commits, the retry's at the latest. A log-out drops it.
    void settleTextTheServerHolds(const std::string& tempChatId);
    // The customer's failed row stored under `tempChatId`, in whichever conversation: its kind, text,
    // conversation and time, enough to send it again; none when the store holds no such row.
    std::optional<ConversationsByUUID> storedFailedRow(const std::string& tempChatId);
    // Rows the customer made (text, file or voice; not the device's resolution, welcome or greeting rows)
    // that have no server id and are neither failed, queued nor under an upload's record: a process ended
    // between two steps of their sending. They are failed, to be sent again, in one commit; their ids.
    std::vector<std::string> failStrandedRows(const std::string& conversationUid);
    // What the customer wrote in conversation `from` that the server does not hold (their own rows without a
    // server id, with their files, the queue and the uploads' records, and what the session holds for want of
    // room) goes into `to`, the conversation the server keeps for them: written as a visitor, or before the
    // server named it, it is shown, stored and sent again there. In one commit; false when it could not be.
    bool moveOwnUnsentRows(const std::string& from, const std::string& to);
    // The server placed the customer's text under `tempChatId` in `conversationUid` with server id `id`: its row
    // is settled there, delivered and not failed, whichever conversation it was written in. Its content stays
    // (a text's: an attachment's files are settled by its echo).
    void settleOwnRow(const std::string& tempChatId, std::int64_t id, const std::string& conversationUid);
    // Whether the server has placed (given a server id to) a text of the customer's stored after the row of
    // `tempChatId`, in any conversation: the rows this device writes are stored as they are typed.
    bool ownTextPlacedAfter(const std::string& tempChatId);
    // The items of each topic choice (its first message and its follow-ups) by provisional id, under the
    // choice's own key (its first item), kept until the choice is over, so that a refusal withdraws only that
    // choice's items, from any screen, however many choices wait. Saving a choice lets go of the earlier
    // choices none of whose items waits in the queue any more; one still waiting keeps its items.
    void saveTopicChoiceItems(const std::vector<std::string>& tempChatIds);
    // The items of the choice that holds `tempChatId`, in order; none when no choice holds it.
    std::vector<std::string> getTopicChoiceItems(const std::string& tempChatId);
    // The record of the choice that holds `tempChatId` goes; other choices keep theirs.
    void clearTopicChoiceItems(const std::string& tempChatId);
    // Withdraws the refused choice that holds `tempChatId` in one commit: `dropped` leave the queue and the
    // conversation, `dequeued` leave the queue only, and that choice's record goes.
    void withdrawTopicChoiceItems(const std::string& tempChatId, const std::vector<std::string>& dropped,
                                  const std::vector<std::string>& dequeued);
    // What the customer sent that the store could not keep (its disk full): held in memory by the customer's
    // session, shown by every screen of it, sent while the chat is online, and written to the store by the
    // first transaction off the main loop on the file that commits, the retry's at the latest (then no longer
    // held). A log-out drops it. `message` is what goes to the server (none once the server has it); `failed`,
    // it waits for its resend instead; `uploaded`, the server's record of its uploaded file; `choiceItems`, the
    // items of the topic choice it opens (on the choice's first item).
    struct UnkeptSend {
        ConversationsByUUID row;
        std::optional<NewChatMessage> message;
        std::optional<UploadNewFilesData> uploaded;
        std::vector<std::string> choiceItems;
        bool failed = false;
    };
    // Held, or held again with a new state, in the order first held. While it still goes out or waits for its
    // resend, it is also kept on disk beside the owner's files (see keepHeldSend), so that a quit loses nothing
    // their next start cannot send; whether that record could be kept (false: only memory holds it).
    bool holdUnkeptSend(UnkeptSend send);
    // Holds again, for the customer's session, the sends an earlier process held for the current owner and kept
    // on disk, those the store has not taken meanwhile: they are shown, sent and written to the store as they
    // were in that process.
    void takeBackHeldSends();
    std::vector<UnkeptSend> unkeptSends();
    // What is on its way to the server: the queued messages, and the sends held on their way (neither failed
    // nor queued), in the order the customer typed them, whatever order the store could keep them in.
    std::vector<NewChatMessage> unsentInTypedOrder();
    std::optional<UnkeptSend> unkeptSend(const std::string& tempChatId);
    // The server has it: it no longer goes out, and its row is still written, as the store would have it.
    void settleUnkeptSend(const std::string& tempChatId);
    // The store keeps it now: no longer held.
    void forgetUnkeptSend(const std::string& tempChatId);
    // A received row (the server's message, or the echo of the customer's own) whose write failed: held by
    // `session`, the customer's session the write began in, and written by the first transaction off the main
    // loop on the file that commits, the retry's at the latest (then no longer held), as the write would have
    // stored it: by its server id (`byServerId`), or in place of the provisional row of its id, whose queued
    // copy goes with it. Until then the sync point stays below it, so that no catch-up passes it. A log-out
    // drops it.
    void holdUnkeptRow(CustomerSession& session, ConversationsByUUID row, bool byServerId, std::int64_t page);
    // The received rows `session` holds so, oldest first.
    static std::vector<ConversationsByUUID> unkeptRows(CustomerSession& session);
    // Removes a row this device wrote that the server never took (its attachments stay with their files).
    virtual void deleteConversationUsingTempId(const std::string& tempChatId);
    // Uploads of attachment rows started and not yet settled (UPLOADSINFLIGHT, one record per provisional
    // id), so that a screen opened later can tell an upload still running from one a dead process left.
    virtual void saveUploadsInFlight(const std::vector<std::string>& tempChatIds, const std::string& conversationUid);
    virtual void deleteUploadsInFlight(const std::vector<std::string>& tempChatIds);
    virtual std::vector<std::string> getUploadsInFlight(const std::string& conversationUid);
    virtual Result<void> trySaveUploadsInFlight(const std::vector<std::string>& tempChatIds,
                                                const std::string& conversationUid);
    virtual Result<void> tryDeleteUploadsInFlight(const std::vector<std::string>& tempChatIds);
    virtual Result<std::vector<std::string>> tryGetUploadsInFlight(const std::string& conversationUid);
    // Whether a stored message, attachment entry or upload record holds the provisional id `tempChatId`.
    Result<bool> tryNamesProvisionalId(const std::string& tempChatId);
    // Whether a stored message, attachment entry, queued message or uploaded file's record holds the file name
    // `fileName` anywhere in its text, name or address: something that may still send or show that file.
    Result<bool> tryNamesFile(const std::string& fileName);

    // The server's record of an attachment row's uploaded file (UPLOADEDFILES, one per provisional id, added
    // to older files when they are opened): a row whose file message failed after the upload sends that
    // message again instead of the file.
    virtual void saveUploadedFile(const UploadNewFilesData& file);
    virtual std::optional<UploadNewFilesData> getUploadedFile(const std::string& tempChatId);

    // ---- Whose the store is ----
    // The address of the customer the file was made for, as the file records it ("" for a visitor presented
    // without one); none when it records nobody (a file of an earlier version, or one a full disk kept the
    // record out of) or cannot be read.
    std::optional<std::string> recordedCustomer();
    // Records `customerEmail` as the file's customer; false when it could not, and then the first transaction
    // on the file that commits records it.
    bool recordCustomer(const std::string& customerEmail);
    // Whether the file, or the customer's session in memory, holds anything of a customer's: a row, queued or
    // held work, an upload's record, a pending rating, the conversation recorded. True when the file cannot be
    // read.
    bool holdsAnything();
    // The sync point the file's rows reached, recorded in the commits that moved "LastMessageId"; 0 when none
    // is.
    std::int64_t recordedSyncPoint();
    // The conversation the settings last opened the chat in for `ownerDigest` (empty: a visitor), as the file
    // records it: the one their work was written in. None when it records none of theirs or cannot be read.
    std::optional<std::string> recordedConversation(const std::string& ownerDigest);
    void recordConversation(const std::string& conversationUid, const std::string& ownerDigest) override;

    // ---- What the ends of hub connections taught ----
    // The limit on one hub message learned of the server at `server` (see HubCuts), with what the server said
    // of it, kept under a digest of the address; none when nothing was learned or the file cannot be read.
    struct HubLimit {
        std::size_t bytes = 0;
        std::string words;
    };
    std::optional<HubLimit> recordedHubLimit(const std::string& server);
    void recordHubLimit(const std::string& server, const HubLimit& limit);
    // False when the file could not let it go.
    bool forgetHubLimit(const std::string& server);
    // The ends each queued text met unanswered (ends, closes of the server's), by provisional id; a text no
    // longer queued is forgotten as they are read.
    std::map<std::string, std::pair<int, int>> recordedTextEnds();
    void recordTextEnds(const std::string& tempChatId, int ends, int closes);
    void forgetTextEnds(const std::string& tempChatId);

    // Runs `work`'s store calls on this thread as one transaction: a history page is stored with one
    // commit instead of one per row. Whether the writes were kept (false when the commit failed, or with no
    // store file); a transaction nested in another answers for its own part only, which the outermost commits.
    bool runInTransaction(const std::function<void()>& work);
    // Runs `work` with whether what this thread has written to the store so far is kept: once the transaction
    // it is in has committed or rolled back, or at once (kept) outside one; not kept with no store file.
    void whenWritesEnd(std::function<void(bool kept)> work);

    // While one lives on this thread, the rows committed leave "LastMessageId" where it is; the point they
    // would have moved it to is kept here, for the caller to move it to once nothing can have been missed
    // before them (see moveSyncPoint).
    class SyncPointHold {
      public:
        SyncPointHold();
        ~SyncPointHold();
        SyncPointHold(const SyncPointHold&) = delete;
        SyncPointHold& operator=(const SyncPointHold&) = delete;
        const std::optional<std::int64_t>& point() const { return point_; }

      private:
        std::optional<std::int64_t> point_;
        std::optional<std::int64_t>* outer_;
    };
    // Moves "LastMessageId" forward to `id`, by the rule the stored rows follow.
    static void moveSyncPoint(std::int64_t id);
    // The row of server id `id`, received in `session`, is not stored yet (its write runs on a worker, or
    // failed): the sync point stays below it until a commit stores it, or `rowKept` says one has.
    static void keepSyncPointBelow(CustomerSession& session, std::int64_t id);
    static void rowKept(CustomerSession& session, std::int64_t id);
    // Inside runInTransaction: the sync point passes `id` with the rows the transaction commits, as if a row
    // of that id were among them (a message the reply left out), and not at all when it rolls back.
    static void passSyncPoint(std::int64_t id);

  private:
    // Whether a row of id 0 without a provisional id holds this very message (its conversation, text, time,
    // sender, type and side).
    Result<bool> tryChechIfIdlessMessageExists(const ConversationsByUUID& message);
    // Updates the message's row (by provisional id, else by server id) with the record, keeping the stored
    // content of its file where the record has none.
    Result<void> updateKeepingStoredContent(const ConversationsByUUID& conversation);
    static bool hasColumn(Database& db, std::string_view table, std::string_view column);
    // Every table, column and index of the store, on this thread's connection, in its transaction.
    void makeSchema();
    // The schema could not be made: the next transaction on the file makes it first.
    void oweSchema();
    void ensureIndexes();
    void ensurePendingFeedbackTable();
    // Entries of an earlier version name the server id of the row they rate: they take that row's time,
    // and those whose row the store does not hold go, with a line.
    void migratePendingFeedbackRowIds(Database& db);
    void ensureUnsentWorkTables();
    void ensureUploadedFilesTable();
    void ensureStoreRecordTable();
    // Records `point` as the sync point in the transaction open on `db`.
    static Result<void> recordSyncPoint(Database& db, std::int64_t point);
    // Records, before this thread's outermost transaction on `db` commits, the sync point its commit moves
    // "LastMessageId" to.
    static void recordCommittedSyncPoint(Database& db);
    // The server's record of a resolution stored already keeps the provisional id it was paired under, and
    // the rating given on the screen while the record has none.
    static void takeOwnResolutionRow(Database& db, ConversationsByUUID& record);
    std::vector<std::int64_t> dropSupersededFeedback(Database& db, const std::string& conversationUid,
                                                     const std::vector<ConversationsByUUID>& unstored = {});
    // The pending rating `key` goes unsent, with a line, and the stars this device put on its row with it.
    void dropPendingFeedback(Database& db, std::int64_t key, const std::string& resolvedAt);
    // The stars of the row under `rowTempChatId` are the server's record's from now on, not a pending rating's.
    static void starsNowTheRecords(Database& db, const std::string& rowTempChatId);
    // Owes the file the write of the send or row held unkept at `place`, or nothing once none is.
    void oweUnkeptSend(std::uint64_t place);
    // Owes the file every send the customer's session holds unkept (a new file owes nothing of the old
    // one's).
    void oweUnkeptSendsAgain();
    void oweUnkeptRow(CustomerSession& session, std::uint64_t place);
    // Owes the file every received row the customer's session holds unkept, as `oweUnkeptSendsAgain` does
    // their sends.
    void oweUnkeptRowsAgain();
    // A read receipt for a received row the session holds unkept: the row is written in that state, not as it
    // came (the update of the file's copy finds none to change).
    void seeUnkeptRow(std::int64_t id, bool isSeen);
    // Rewrites the attachment row at `entryIndex` among the rows stored under `tempChatId`, which it keeps.
    Result<void> tryUpdateChatFilesData(const FileDataModel& conversationFiles, std::int64_t fid,
                                        std::int64_t customerId, const std::string& tempChatId,
                                        const std::string& conversationId, std::size_t entryIndex);
};

} // namespace zorvane
