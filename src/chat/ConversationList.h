#pragma once

#include "platform/foundation/Date.h"
#include "records/ConversationsByUUID.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorvane {

// What the store orders a row by (the order itself is `listsBelow`'s): its time, the row's own date or else
// its time text parsed (none when neither gives one), its server id, and whether it is a welcome row the
// screen shows without a server id, which binds nothing within its second.
struct StoreOrderKey {
    std::optional<Date> time;
    std::int64_t id = 0;
    bool bindsNothing = false;
};

// Parses the row's time text unless it has its date: the list keeps the key of each of its rows instead.
StoreOrderKey storeOrderKeyOf(const ConversationsByUUID& row);

// The rows of the conversation table, index 0 the newest (the table is drawn upside down). The list
// is read far more often than it changes: rows are handed out by const reference, and found by
// tempChatId or server id through an index instead of a scan.
//
// Each row has a fixed ordinal; its index is its ordinal minus the ordinal of row 0. Inserting at
// the top or appending at the bottom therefore renumbers nothing, and replacing a row touches only
// its own index entries; removing a row renumbers the shorter side. References to rows stay valid
// across inserts at either end (a deque), not across removals.
//
// An empty tempChatId and the server id 0 identify nothing and are not indexed. With several rows
// under one key, the lowest index (the newest row) is found, as a walk from row 0 would find it.
//
// Each row's order key is worked out the first time it is asked for and kept until the row changes, so a
// row's time text is parsed at most once while it stands unchanged (and a conversation opened is not
// parsed whole). The list belongs to the main loop's thread: even its const reads fill that cache.
class ConversationList {
  public:
    using const_iterator = std::deque<ConversationsByUUID>::const_iterator;

    ConversationList() = default;
    explicit ConversationList(std::vector<ConversationsByUUID> rows);

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const ConversationsByUUID& operator[](std::size_t index) const { return rows_[index]; }
    const ConversationsByUUID& at(std::size_t index) const { return rows_.at(index); }
    const_iterator begin() const { return rows_.begin(); }
    const_iterator end() const { return rows_.end(); }

    // Replaces every row (the conversation read from the store, newest first).
    void assign(std::vector<ConversationsByUUID> rows);
    void clear();

    // A new newest row; its index, 0.
    std::size_t insertAtTop(ConversationsByUUID row);
    // An older row below the oldest; its index.
    std::size_t append(ConversationsByUUID row);
    // A row at `index` (at most size()), the rows from there on moving one place down; renumbers the shorter
    // side.
    std::size_t insertAt(std::size_t index, ConversationsByUUID row);
    // Puts `row` in place of the row at `index` (which must exist); returns `index`, the one row of
    // the table to reload.
    std::size_t replace(std::size_t index, ConversationsByUUID row);
    // Changes the row at `index` in place (download state, failure mark...) and re-indexes it;
    // returns `index`.
    std::size_t modify(std::size_t index, const std::function<void(ConversationsByUUID&)>& change);
    // Removes the row at `index` (which must exist).
    void remove(std::size_t index);

    std::optional<std::size_t> indexOfTempChatId(std::string_view tempChatId) const;
    std::optional<std::size_t> indexOfId(std::int64_t id) const;
    // The row that stands for the same message as `row`: the one with its tempChatId, else the one
    // with its (non-zero) server id.
    std::optional<std::size_t> indexOfSameMessage(const ConversationsByUUID& row) const;

    // The store order key of the row at `index` (which must exist).
    const StoreOrderKey& orderKeyAt(std::size_t index) const;
    // How many rows bind nothing within their second (welcome rows shown without a server id).
    std::size_t rowsBindingNothing() const { return rowsBindingNothing_; }

  private:
    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    using Ordinal = std::int64_t;

    std::size_t indexOf(Ordinal ordinal) const { return static_cast<std::size_t>(ordinal - firstOrdinal_); }
    Ordinal ordinalOf(std::size_t index) const { return firstOrdinal_ + static_cast<Ordinal>(index); }
    void indexRow(const ConversationsByUUID& row, Ordinal ordinal);
    void unindexRow(const ConversationsByUUID& row, Ordinal ordinal);
    void moveRowOrdinal(const ConversationsByUUID& row, Ordinal from, Ordinal to);
    template <class Map, class Key> static std::optional<Ordinal> lowest(const Map& map, const Key& key);

    std::deque<ConversationsByUUID> rows_;
    // Beside rows_, index for index; empty until asked for.
    mutable std::deque<std::optional<StoreOrderKey>> keys_;
    std::size_t rowsBindingNothing_ = 0;
    Ordinal firstOrdinal_ = 0;
    std::unordered_multimap<std::string, Ordinal, StringHash, std::equal_to<>> byTempChatId_;
    std::unordered_multimap<std::int64_t, Ordinal> byId_;
};

} // namespace zorvane
