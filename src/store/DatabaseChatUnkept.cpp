// What the customer sent that the store could not keep: held by the customer's session until the server has
// it or the store takes it, whichever comes first.
#include "store/DatabaseChat.h"

#include "entry/CustomerSession.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/Log.h"
#include "platform/json/RecordCoder.h"
#include "platform/sqlite/Database.h"
#include "store/StoreConnection.h"

#include <boost/describe/class.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zorvane {
namespace {

constexpr const char* unkeptSetup = "unkept sends";

using ProvisionalIds = std::unordered_set<std::string>;

struct HeldSend {
    DatabaseChat::UnkeptSend send;
    // Tells a send held again, while an earlier state of it was being written, from the state written.
    std::uint64_t version = 0;
    // Where it was typed: the provisional ids of what the customer had sent by the time it was first held
    // (the store's rows without a server id and its queued messages, and the sends held). It goes after
    // those, and before everything else; none when the store could not be read, and then it goes behind all
    // of it.
    std::optional<ProvisionalIds> sentBefore;
};

// In the order they were first held (a send held again keeps its place), each found by its provisional id.
struct UnkeptSends {
    std::mutex mutex;
    std::map<std::uint64_t, HeldSend> sends;
    std::unordered_map<std::string, std::uint64_t> placeOf;
    std::uint64_t versions = 0;
    std::uint64_t places = 0;

    HeldSend* find(const std::string& id) {
        const auto place = placeOf.find(id);
        return place == placeOf.end() ? nullptr : &sends.at(place->second);
    }
    // The place of what was erased, if it was held.
    std::optional<std::uint64_t> erase(const std::string& id) {
        const auto place = placeOf.find(id);
        if (place == placeOf.end()) return std::nullopt;
        const auto erased = place->second;
        sends.erase(erased);
        placeOf.erase(place);
        return erased;
    }
};

// What the record of a held send beside the owner's files keeps of it: all the session holds, so that a later
// start holds it again as it was.
struct HeldSendRecord {
    ConversationsByUUID row;
    std::optional<NewChatMessage> message;
    std::optional<UploadNewFilesData> uploaded;
    std::vector<std::string> choiceItems;
    bool failed = false;
};
BOOST_DESCRIBE_STRUCT(HeldSendRecord, (), (row, message, uploaded, choiceItems, failed))

// One writer of the records at a time, each writing the state held when it writes: the last one written is the
// latest state.
std::mutex& heldRecordsMutex() {
    static auto* mutex = new std::mutex; // lives for the whole process: workers may write at its end
    return *mutex;
}

// Keeps the record of the send held at `place` as it stands now: on disk while it still goes out or waits for
// its resend, so that a quit loses nothing the owner's next start cannot send; gone once the server has it (its
// history brings it back) or it is no longer held. Whether what needs keeping is kept.
bool keepHeldSendRecord(UnkeptSends& held, std::uint64_t place) {
    const std::lock_guard writing(heldRecordsMutex());
    std::optional<DatabaseChat::UnkeptSend> send;
    {
        const std::lock_guard lock(held.mutex);
        if (const auto found = held.sends.find(place); found != held.sends.end()) send = found->second.send;
    }
    if (!send) return true;
    const auto id = send->row.tempChatId.value_or("");
    if (!send->message && !send->failed) {
        removeHeldSend(id);
        return true;
    }
    const auto text = json::encode(HeldSendRecord{.row = send->row,
                                                  .message = send->message,
                                                  .uploaded = send->uploaded,
                                                  .choiceItems = send->choiceItems,
                                                  .failed = send->failed});
    return text && keepHeldSend(id, *text);
}

void removeHeldSendRecord(const std::string& id) {
    const std::lock_guard writing(heldRecordsMutex());
    removeHeldSend(id);
}

// Each send is owed under a name of its own, so that a retry can write it apart from the others (one too
// large for the room keeps none of them out); the names keep the order the sends were first held in.
std::string sendSetupOf(std::uint64_t place) {
    auto digits = std::to_string(place);
    digits.insert(0, 20 - digits.size(), '0');
    return std::string(unkeptSetup) + " " + digits;
}

// Those of the session of the work that asks: a send of a customer who has logged out is held by nobody.
std::shared_ptr<UnkeptSends> heldSends() { return CustomerSession::ofThisWork()->held<UnkeptSends>(); }

std::string idOf(const DatabaseChat::UnkeptSend& send) { return send.row.tempChatId.value_or(""); }

// The provisional ids of the customer's sends the store has: its rows without a server id, and its queued
// messages.
std::optional<ProvisionalIds> storedSends(const std::string& path) {
    Database* db = path.empty() ? nullptr : StoreConnection::acquire(path);
    if (!db) return std::nullopt;
    auto rows = db->executeQuery(
        "SELECT tempChatId FROM CUSTOMERCONVERSATIONS WHERE (cid = 0 OR cid IS NULL) AND tempChatId <> '' "
        "UNION SELECT tempChatId FROM UNSENDNEWCHATMESSAGE WHERE tempChatId <> ''");
    if (!rows) return std::nullopt;
    ProvisionalIds ids;
    while (rows->next())
        if (auto id = rows->string(0)) ids.insert(std::move(*id));
    if (rows->error()) return std::nullopt;
    return ids;
}

// The sends the store has that the customer made after the held send `id` (those not in `sentBefore`) go
// behind it, in the order they stand: the list orders rows of one second without a server id, and the flush
// the queue, by their keys. Each takes a key past any its table has given, as AUTOINCREMENT would, and the
// table's sequence is kept past them.
void moveLaterSendsBehind(Database& db, const std::string& id, const ProvisionalIds& sentBefore) {
    const auto report = [](const Result<void>& done) {
        if (!done) Log::print(done.error().description());
    };
    constexpr std::pair<const char*, const char*> tables[] = {
        {"CUSTOMERCONVERSATIONS", "(cid = 0 OR cid IS NULL) AND "}, {"UNSENDNEWCHATMESSAGE", ""}};
    for (const auto& [table, unsent] : tables) {
        const std::string name = table;
        std::vector<std::int64_t> later;
        std::int64_t key = 0;
        {
            auto found = db.executeQuery("SELECT ID, tempChatId FROM " + name + " WHERE " + unsent +
                                             "tempChatId <> '' AND tempChatId <> ? ORDER BY ID",
                                         {Value(id)});
            if (!found) return report(found.error());
            while (found->next())
                if (!sentBefore.contains(found->string(1).value_or("")))
                    later.push_back(found->int64(0).value_or(0));
            if (later.empty()) continue;
            auto last =
                db.executeQuery("SELECT MAX(COALESCE((SELECT MAX(ID) FROM " + name +
                                    "), 0), COALESCE((SELECT seq FROM sqlite_sequence WHERE name = ?), 0))",
                                {Value(name)});
            if (!last) return report(last.error());
            if (!last->next()) return;
            key = last->int64(0).value_or(0);
        }
        const std::string moveBehind = "UPDATE " + name + " SET ID = ? WHERE ID = ?";
        for (const auto old : later)
            report(db.executeUpdate(moveBehind, {Value(++key), Value(old)}));
        report(db.executeUpdate("UPDATE sqlite_sequence SET seq = ? WHERE name = ?", {Value(key), name}));
    }
}

} // namespace

bool DatabaseChat::holdUnkeptSend(UnkeptSend send) {
    const auto id = idOf(send);
    if (id.empty()) return false;
    const auto held = heldSends();
    bool firstHeld = false;
    {
        const std::lock_guard lock(held->mutex);
        firstHeld = !held->placeOf.contains(id);
    }
    // Where it was typed is noted when it is first held; held again, it keeps its place.
    auto sentBefore = firstHeld ? storedSends(databasePath) : std::nullopt;
    std::uint64_t place = 0;
    {
        const std::lock_guard lock(held->mutex);
        send.row.isFailed = send.failed;
        const auto version = ++held->versions;
        if (const auto found = held->placeOf.find(id); found != held->placeOf.end()) {
            place = found->second;
            auto& again = held->sends.at(place);
            again = {std::move(send), version, std::move(again.sentBefore)};
        } else {
            if (sentBefore)
                for (const auto& [earlier, h] : held->sends)
                    sentBefore->insert(idOf(h.send));
            place = ++held->places;
            held->placeOf.emplace(id, place);
            held->sends.emplace(place, HeldSend{std::move(send), version, std::move(sentBefore)});
        }
    }
    oweUnkeptSend(place);
    return keepHeldSendRecord(*held, place);
}

void DatabaseChat::takeBackHeldSends() {
    const auto held = heldSends();
    for (const auto& [id, text] : heldSendRecords()) {
        {
            const std::lock_guard lock(held->mutex);
            if (held->placeOf.contains(id)) continue;
        }
        auto record = json::decode<HeldSendRecord>(text);
        if (!record || record->row.tempChatId != id) {
            Log::print("A held message's record could not be read; it is left where it is");
            continue;
        }
        // The store took it before the process that held it ended, which could not remove its record: the
        // store's is the latest state. A withheld store is not the owner's yet, and cannot have it.
        if (!isFileWithheld()) {
            const auto named = tryNamesProvisionalId(id);
            if (!named) continue;
            if (*named) {
                removeHeldSendRecord(id);
                continue;
            }
        }
        holdUnkeptSend({.row = std::move(record->row),
                        .message = std::move(record->message),
                        .uploaded = std::move(record->uploaded),
                        .choiceItems = std::move(record->choiceItems),
                        .failed = record->failed});
    }
}

std::vector<DatabaseChat::UnkeptSend> DatabaseChat::unkeptSends() {
    const auto held = heldSends();
    const std::lock_guard lock(held->mutex);
    std::vector<UnkeptSend> sends;
    for (const auto& [place, h] : held->sends) sends.push_back(h.send);
    return sends;
}

std::vector<NewChatMessage> DatabaseChat::unsentInTypedOrder() {
    auto sending = getAllUnSendNewChats();
    ProvisionalIds queued;
    for (const auto& item : sending)
        if (item.tempChatId) queued.insert(*item.tempChatId);
    const auto held = heldSends();
    const std::lock_guard lock(held->mutex);
    // Each held send goes after the one held before it, ahead of the first queued message sent after it
    // (behind all of them when where it was typed is not known); its queued copy, if the store has one, goes
    // instead.
    std::size_t from = 0;
    for (const auto& [place, h] : held->sends) {
        const auto& send = h.send;
        if (!send.message || send.failed || !queued.insert(send.message->tempChatId.value_or("")).second)
            continue;
        auto at = h.sentBefore ? sending.begin() + static_cast<std::ptrdiff_t>(from) : sending.end();
        while (at != sending.end() && h.sentBefore->contains(at->tempChatId.value_or("")))
            ++at;
        // The insertion may move the vector: its position is read from what it returns, after it.
        const auto inserted = sending.insert(at, *send.message);
        from = static_cast<std::size_t>(inserted - sending.begin()) + 1;
    }
    return sending;
}

std::optional<DatabaseChat::UnkeptSend> DatabaseChat::unkeptSend(const std::string& tempChatId) {
    const auto held = heldSends();
    const std::lock_guard lock(held->mutex);
    const auto* found = held->find(tempChatId);
    if (!found) return std::nullopt;
    return found->send;
}

void DatabaseChat::settleUnkeptSend(const std::string& tempChatId) {
    if (tempChatId.empty()) return;
    std::uint64_t place = 0;
    bool holdsContent = false;
    {
        const auto held = heldSends();
        const std::lock_guard lock(held->mutex);
        const auto found = held->placeOf.find(tempChatId);
        if (found == held->placeOf.end()) return;
        place = found->second;
        auto& settled = held->sends.at(place);
        // Nothing more goes out; its row, and the end of its upload's record, are still the store's to keep.
        settled.send.message.reset();
        settled.send.failed = false;
        settled.send.row.isFailed = false;
        settled.version = ++held->versions;
        holdsContent = !settled.send.row.fileLocalUri.value_or(SharedText()).empty();
    }
    oweUnkeptSend(place);
    if (const auto held = heldSends()) (void)keepHeldSendRecord(*held, place);
    // A document's copy and the Send's record beside it were kept to send it again; delivered, and its
    // content held with its row, nothing reads them any more. The store that would have held the row may be
    // withheld for good, so they cannot wait for it.
    if (holdsContent) {
        removeOutgoingSend(tempChatId);
        removeOutgoingCopy(tempChatId);
    }
}

void DatabaseChat::forgetUnkeptSend(const std::string& tempChatId) {
    std::optional<std::uint64_t> place;
    {
        const auto held = heldSends();
        const std::lock_guard lock(held->mutex);
        place = held->erase(tempChatId);
    }
    // Nothing is left to write under its name, which a retry would go on trying on a full disk.
    if (place && !databasePath.empty()) StoreConnection::forgetSetup(databasePath, sendSetupOf(*place));
    if (place) removeHeldSendRecord(tempChatId);
}

void DatabaseChat::oweUnkeptSendsAgain() {
    std::vector<std::uint64_t> places;
    {
        const auto held = heldSends();
        const std::lock_guard lock(held->mutex);
        for (const auto& [place, h] : held->sends)
            places.push_back(place);
    }
    for (const auto place : places)
        oweUnkeptSend(place);
}

void DatabaseChat::oweUnkeptSend(std::uint64_t place) {
    if (databasePath.empty()) return;
    // Written by the first transaction on the file off the main loop that commits, the retry's at the latest:
    // the customer's row as shown, its queued message unless it waits for its resend, its uploaded file's
    // record and its choice.
    // Once that commits, what it wrote is no longer held; a send held again meanwhile is owed again.
    StoreConnection::oweSetup(
        databasePath,
        [path = databasePath, weakHeld = std::weak_ptr<UnkeptSends>(heldSends()), place](Database& db) {
            const auto held = weakHeld.lock();
            if (!held) return;
            HeldSend written;
            {
                const std::lock_guard lock(held->mutex);
                const auto found = held->sends.find(place);
                if (found == held->sends.end()) return;
                written = found->second;
            }
            DatabaseChat store;
            store.databasePath = path;
            const auto& send = written.send;
            const auto id = idOf(send);
            if (store.chechIfMessageExistWithTempId(id)) store.updateFailedStatus(id, send.failed);
            else store.saveChatIntoData(false, 0, send.row);
            // A reason the store kept from before it was freed is no longer the row's.
            if (!send.failed) store.forgetTextFailure(id);
            // Queued only while it goes out: a state held before it was refused, or before the server took
            // it, may have queued it already.
            if (!send.message || send.failed) store.deleteUnSendNewChatUsingTempId(id);
            else if (!store.chechIfNewMessageExistWithTempId(id)) store.SaveNewChatTemprory(0, *send.message);
            if (send.uploaded) {
                store.saveUploadedFile(*send.uploaded);
                store.deleteUploadsInFlight({id});
            }
            if (!send.choiceItems.empty()) store.saveTopicChoiceItems(send.choiceItems);
            // Written where the store could, it still stands where it was typed.
            if (written.sentBefore) moveLaterSendsBehind(db, id, *written.sentBefore);
            StoreWriteScope::afterCommit(db, [held, id, version = written.version] {
                {
                    const std::lock_guard lock(held->mutex);
                    const auto* h = held->find(id);
                    if (!h || h->version != version) return;
                    held->erase(id);
                }
                // The store keeps it now, and its record is no longer needed.
                removeHeldSendRecord(id);
            });
        },
        sendSetupOf(place));
}

} // namespace zorvane
