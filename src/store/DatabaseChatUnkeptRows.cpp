// Received rows the store could not write (its disk full): held by the customer's session the write began in,
// and written by the first transaction on the file off the main loop that commits. Meanwhile the sync point
// stays below each, so that a later message, live or from a catch-up, cannot carry it past a row the store does
// not have.
#include "store/DatabaseChat.h"

#include "entry/CustomerSession.h"
#include "store/StoreConnection.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zorvane {
namespace {

// After the schema and the customer's held sends: the server's copy of a row goes over the customer's own.
constexpr const char* unkeptRowsSetup = "written late: received rows";

struct HeldRow {
    ConversationsByUUID row;
    bool byServerId = false;
    std::int64_t page = 0;
    // Tells the state written by a commit from one held since.
    std::uint64_t number = 0;
};

// By place, the order they were held in.
struct UnkeptRows {
    std::mutex mutex;
    std::map<std::uint64_t, HeldRow> rows;
    std::uint64_t numbers = 0;
    std::uint64_t places = 0;
};

// Each row is owed under a name of its own, so that a retry can write it apart from the others (a document's
// row too large for the room keeps none of them out); the names keep the order the rows were held in.
std::string rowSetupOf(std::uint64_t place) {
    auto digits = std::to_string(place);
    digits.insert(0, 20 - digits.size(), '0');
    return std::string(unkeptRowsSetup) + " " + digits;
}

} // namespace

void DatabaseChat::holdUnkeptRow(CustomerSession& session, ConversationsByUUID row, bool byServerId,
                                 std::int64_t page) {
    // A store that cannot be opened at all is never written: nothing is held for it. One withheld until it is
    // handed over is written then.
    if (databasePath.empty() ||
        (!StoreConnection::isWithheld(databasePath) && !StoreConnection::acquire(databasePath)))
        return;
    keepSyncPointBelow(session, row.id);
    const auto held = session.held<UnkeptRows>();
    std::uint64_t place = 0;
    {
        const std::lock_guard lock(held->mutex);
        place = ++held->places;
        held->rows.emplace(place, HeldRow{std::move(row), byServerId, page, ++held->numbers});
    }
    oweUnkeptRow(session, place);
}

void DatabaseChat::oweUnkeptRow(CustomerSession& session, std::uint64_t place) {
    StoreConnection::oweSetup(
        databasePath,
        [path = databasePath, weakHeld = std::weak_ptr<UnkeptRows>(session.held<UnkeptRows>()),
         weakSession = session.weak_from_this(), place](Database& db) {
            const auto held = weakHeld.lock();
            if (!held) return;
            HeldRow h;
            {
                const std::lock_guard lock(held->mutex);
                const auto found = held->rows.find(place);
                if (found == held->rows.end()) return;
                h = found->second;
            }
            DatabaseChat store;
            store.databasePath = path;
            if (!h.byServerId) store.deleteUnSendNewChatUsingTempId(h.row.tempChatId.value_or(""));
            store.saveChatIntoData(h.byServerId, h.page, h.row);
            // Kept: no longer held, and the sync point may pass it (whatever transaction wrote it).
            StoreWriteScope::afterCommit(db, [held, weakSession, place, number = h.number, id = h.row.id] {
                {
                    const std::lock_guard lock(held->mutex);
                    const auto found = held->rows.find(place);
                    if (found != held->rows.end() && found->second.number == number) held->rows.erase(found);
                }
                if (const auto session = weakSession.lock()) rowKept(*session, id);
            });
        },
        rowSetupOf(place));
}

void DatabaseChat::oweUnkeptRowsAgain() {
    const auto session = CustomerSession::ofThisWork();
    std::vector<std::pair<std::uint64_t, std::int64_t>> places;
    {
        const auto held = session->held<UnkeptRows>();
        const std::lock_guard lock(held->mutex);
        for (const auto& [place, h] : held->rows)
            places.emplace_back(place, h.row.id);
    }
    for (const auto& [place, id] : places) {
        // A new file forgot which rows the sync point stays below.
        keepSyncPointBelow(*session, id);
        oweUnkeptRow(*session, place);
    }
}

void DatabaseChat::seeUnkeptRow(std::int64_t id, bool isSeen) {
    if (id == 0 || databasePath.empty()) return;
    const auto session = CustomerSession::ofThisWork();
    const auto held = session->held<UnkeptRows>();
    std::vector<std::uint64_t> changed;
    {
        const std::lock_guard lock(held->mutex);
        for (auto& [place, h] : held->rows) {
            if (h.row.id != id) continue;
            h.row.isSeen = isSeen;
            if (isSeen) h.row.isUpdateStatus = true;
            // Held anew: a write of its earlier state under way does not let go of this one.
            h.number = ++held->numbers;
            changed.push_back(place);
        }
    }
    for (const auto place : changed) oweUnkeptRow(*session, place);
}

std::vector<ConversationsByUUID> DatabaseChat::unkeptRows(CustomerSession& session) {
    const auto held = session.held<UnkeptRows>();
    const std::lock_guard lock(held->mutex);
    std::vector<ConversationsByUUID> rows;
    for (const auto& [place, h] : held->rows) rows.push_back(h.row);
    return rows;
}

} // namespace zorvane
