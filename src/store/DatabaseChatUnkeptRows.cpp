// Received rows the store could not write (its disk full): held by the customer's session the write began in,
// and written by the first transaction on the file off the main loop that commits. Meanwhile the sync point
// stays below each, so that a later message, live or from a catch-up, cannot carry it past a row the store does
// not have.
#include "store/DatabaseChat.h"

#include "entry/CustomerSession.h"
#include "store/StoreConnection.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

namespace zorvane {
namespace {

// After the schema and the customer's held sends: the server's copy of a row goes over the customer's own.
constexpr const char* unkeptRowsSetup = "written late: received rows";

struct HeldRow {
    ConversationsByUUID row;
    bool byServerId = false;
    std::int64_t page = 0;
    // Tells the rows written by a commit from those held since.
    std::uint64_t number = 0;
};

struct UnkeptRows {
    std::mutex mutex;
    std::vector<HeldRow> rows;
    std::uint64_t numbers = 0;
};

} // namespace

void DatabaseChat::holdUnkeptRow(CustomerSession& session, ConversationsByUUID row, bool byServerId,
                                 std::int64_t page) {
    // A store that cannot be opened at all is never written: nothing is held for it.
    if (databasePath.empty() || !StoreConnection::acquire(databasePath)) return;
    keepSyncPointBelow(session, row.id);
    const auto held = session.held<UnkeptRows>();
    {
        const std::lock_guard lock(held->mutex);
        held->rows.push_back({std::move(row), byServerId, page, ++held->numbers});
    }
    oweUnkeptRows(session);
}

void DatabaseChat::oweUnkeptRows(CustomerSession& session) {
    const auto held = session.held<UnkeptRows>();
    StoreConnection::oweSetup(
        databasePath,
        [path = databasePath, weakHeld = std::weak_ptr<UnkeptRows>(held),
         weakSession = session.weak_from_this()](Database& db) {
            const auto held = weakHeld.lock();
            if (!held) return;
            std::vector<HeldRow> rows;
            {
                const std::lock_guard lock(held->mutex);
                rows = held->rows;
            }
            DatabaseChat store;
            store.databasePath = path;
            for (const auto& h : rows) {
                if (!h.byServerId) store.deleteUnSendNewChatUsingTempId(h.row.tempChatId.value_or(""));
                store.saveChatIntoData(h.byServerId, h.page, h.row);
            }
            // Kept: no longer held, and the sync point may pass them (whatever transaction wrote them).
            StoreWriteScope::afterCommit(db, [held, weakSession, rows = std::move(rows)] {
                {
                    // Both lists keep the order the rows were held in, by number: each held row is looked up
                    // among those written, never searched for.
                    const std::lock_guard lock(held->mutex);
                    std::erase_if(held->rows, [&](const HeldRow& h) {
                        return std::ranges::binary_search(rows, h.number, {}, &HeldRow::number);
                    });
                }
                if (const auto session = weakSession.lock())
                    for (const auto& written : rows) rowKept(*session, written.row.id);
            });
        },
        unkeptRowsSetup);
}

void DatabaseChat::seeUnkeptRow(std::int64_t id, bool isSeen) {
    if (id == 0 || databasePath.empty()) return;
    const auto session = CustomerSession::ofThisWork();
    const auto held = session->held<UnkeptRows>();
    bool changed = false;
    {
        const std::lock_guard lock(held->mutex);
        for (auto& h : held->rows) {
            if (h.row.id != id) continue;
            h.row.isSeen = isSeen;
            if (isSeen) h.row.isUpdateStatus = true;
            // Held anew: a write of its earlier state under way does not let go of this one.
            h.number = ++held->numbers;
            changed = true;
        }
    }
    if (changed) oweUnkeptRows(*session);
}

std::vector<ConversationsByUUID> DatabaseChat::unkeptRows(CustomerSession& session) {
    const auto held = session.held<UnkeptRows>();
    const std::lock_guard lock(held->mutex);
    std::vector<ConversationsByUUID> rows;
    for (const auto& h : held->rows) rows.push_back(h.row);
    return rows;
}

} // namespace zorvane
