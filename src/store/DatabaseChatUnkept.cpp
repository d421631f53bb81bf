// What the customer sent that the store could not keep: held by the customer's session until the server has
// it or the store takes it, whichever comes first.
#include "store/DatabaseChat.h"

#include "entry/CustomerSession.h"
#include "store/StoreConnection.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace zorvane {
namespace {

constexpr const char* unkeptSetup = "unkept sends";

struct HeldSend {
    DatabaseChat::UnkeptSend send;
    // Tells a send held again, while an earlier state of it was being written, from the state written.
    std::uint64_t version = 0;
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

} // namespace

void DatabaseChat::holdUnkeptSend(UnkeptSend send) {
    const auto id = idOf(send);
    if (id.empty()) return;
    std::uint64_t place = 0;
    {
        const auto held = heldSends();
        const std::lock_guard lock(held->mutex);
        send.row.isFailed = send.failed;
        const auto version = ++held->versions;
        if (const auto found = held->placeOf.find(id); found != held->placeOf.end()) {
            place = found->second;
            held->sends.at(place) = {std::move(send), version};
        } else {
            place = ++held->places;
            held->placeOf.emplace(id, place);
            held->sends.emplace(place, HeldSend{std::move(send), version});
        }
    }
    oweUnkeptSend(place);
}

std::vector<DatabaseChat::UnkeptSend> DatabaseChat::unkeptSends() {
    const auto held = heldSends();
    const std::lock_guard lock(held->mutex);
    std::vector<UnkeptSend> sends;
    for (const auto& [place, h] : held->sends) sends.push_back(h.send);
    return sends;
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
    }
    oweUnkeptSend(place);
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
}

void DatabaseChat::oweUnkeptSendsAgain() {
    std::vector<std::uint64_t> places;
    {
        const auto held = heldSends();
        const std::lock_guard lock(held->mutex);
        for (const auto& [place, h] : held->sends) places.push_back(place);
    }
    for (const auto place : places) oweUnkeptSend(place);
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
            // Queued only while it goes out: a state held before it was refused, or before the server took
            // it, may have queued it already.
            if (!send.message || send.failed) store.deleteUnSendNewChatUsingTempId(id);
            else if (!store.chechIfNewMessageExistWithTempId(id)) store.SaveNewChatTemprory(0, *send.message);
            if (send.uploaded) {
                store.saveUploadedFile(*send.uploaded);
                store.deleteUploadsInFlight({id});
            }
            if (!send.choiceItems.empty()) store.saveTopicChoiceItems(send.choiceItems);
            StoreWriteScope::afterCommit(db, [held, id, version = written.version] {
                const std::lock_guard lock(held->mutex);
                if (const auto* h = held->find(id); h && h->version == version) held->erase(id);
            });
        },
        sendSetupOf(place));
}

} // namespace zorvane
