// What the customer sent that the store could not keep: held by the customer's session until the server has
// it or the store takes it, whichever comes first.
#include "store/DatabaseChat.h"

#include "entry/CustomerSession.h"
#include "store/StoreConnection.h"

#include <map>
#include <memory>
#include <mutex>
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
    void erase(const std::string& id) {
        const auto place = placeOf.find(id);
        if (place == placeOf.end()) return;
        sends.erase(place->second);
        placeOf.erase(place);
    }
};

// Those of the session of the work that asks: a send of a customer who has logged out is held by nobody.
std::shared_ptr<UnkeptSends> heldSends() { return CustomerSession::ofThisWork()->held<UnkeptSends>(); }

std::string idOf(const DatabaseChat::UnkeptSend& send) { return send.row.tempChatId.value_or(""); }

} // namespace

void DatabaseChat::holdUnkeptSend(UnkeptSend send) {
    const auto id = idOf(send);
    if (id.empty()) return;
    {
        const auto held = heldSends();
        const std::lock_guard lock(held->mutex);
        send.row.isFailed = send.failed;
        const auto version = ++held->versions;
        if (auto* found = held->find(id)) *found = {std::move(send), version};
        else {
            held->placeOf.emplace(id, ++held->places);
            held->sends.emplace(held->places, HeldSend{std::move(send), version});
        }
    }
    oweUnkeptSends();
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
    {
        const auto held = heldSends();
        const std::lock_guard lock(held->mutex);
        auto* found = held->find(tempChatId);
        if (!found) return;
        // Nothing more goes out; its row, and the end of its upload's record, are still the store's to keep.
        found->send.message.reset();
        found->send.failed = false;
        found->send.row.isFailed = false;
        found->version = ++held->versions;
    }
    oweUnkeptSends();
}

void DatabaseChat::forgetUnkeptSend(const std::string& tempChatId) {
    const auto held = heldSends();
    const std::lock_guard lock(held->mutex);
    held->erase(tempChatId);
}

void DatabaseChat::oweUnkeptSends() {
    if (databasePath.empty()) return;
    // Written by the first transaction on the file off the main loop that commits, the retry's at the latest:
    // the customer's row as shown, its queued message unless it waits for its resend, its uploaded file's
    // record and its choice.
    // Once that commits, what it wrote is no longer held; a send held again meanwhile is owed again.
    StoreConnection::oweSetup(
        databasePath,
        [path = databasePath, weakHeld = std::weak_ptr<UnkeptSends>(heldSends())](Database& db) {
            const auto held = weakHeld.lock();
            if (!held) return;
            std::vector<HeldSend> sends;
            {
                const std::lock_guard lock(held->mutex);
                for (const auto& [place, h] : held->sends) sends.push_back(h);
            }
            DatabaseChat store;
            store.databasePath = path;
            for (const auto& [send, version] : sends) {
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
            }
            StoreWriteScope::afterCommit(db, [held, sends = std::move(sends)] {
                const std::lock_guard lock(held->mutex);
                for (const auto& written : sends) {
                    const auto id = idOf(written.send);
                    if (const auto* h = held->find(id); h && h->version == written.version) held->erase(id);
                }
            });
        },
        unkeptSetup);
}

} // namespace zorvane
