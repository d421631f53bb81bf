/*
 * Keeps conversation rows in order, with two lookups (by temporary chat id and by server id) that
 * map each key to a row's ordinal rather than its index. It also keeps a lazily filled order key
 * per row and a count of welcome rows still at id 0. Because ordinals are kept, adding or removing
 * a row rewrites the lookup entries of only the rows on the shorter side. Every change unindexes a
 * row under its old contents and indexes it again afterwards. Where rows share a key, lookups take
 * the lowest ordinal.
 */
#include "chat/ConversationList.h"

#include "chat/ChatTimeTexts.h"

#include <utility>

namespace zorvane {

namespace {

bool bindsNothingInItsSecond(const ConversationsByUUID& row) {
    return row.id == 0 && row.type == "welcomeMessage";
}

// A missing or empty temporary id yields null, so such a row enters no temporary-id lookup.
const std::string* tempChatIdKey(const ConversationsByUUID& row) {
    if (!row.tempChatId || row.tempChatId->empty()) return nullptr;
    return &*row.tempChatId;
}

// Removes just the entry pointing at this ordinal and leaves other rows that share the key; with
// no such entry nothing changes.
template <class Map, class Key> void eraseEntry(Map& map, const Key& key, std::int64_t ordinal) {
    auto [first, last] = map.equal_range(key);
    for (auto entry = first; entry != last; ++entry) {
        if (entry->second == ordinal) {
            map.erase(entry);
            return;
        }
    }
}

template <class Map, class Key> void moveEntry(Map& map, const Key& key, std::int64_t from, std::int64_t to) {
    auto [first, last] = map.equal_range(key);
    for (auto entry = first; entry != last; ++entry) {
        if (entry->second == from) {
            entry->second = to;
            return;
        }
    }
}

} // namespace

// Uses createdOn when set; otherwise it uses the time converted from the timestamp text, or from
// an empty text when there is none.
StoreOrderKey storeOrderKeyOf(const ConversationsByUUID& row) {
    return {.time = row.createdOn ? row.createdOn : convertTimeStampToDate(row.timestamp.value_or("")),
            .id = row.id,
            .bindsNothing = bindsNothingInItsSecond(row)};
}

ConversationList::ConversationList(std::vector<ConversationsByUUID> rows) { assign(std::move(rows)); }

void ConversationList::assign(std::vector<ConversationsByUUID> rows) {
    // Clearing first drops the old lookups and resets firstOrdinal_ before every row is appended.
    clear();
    byTempChatId_.reserve(rows.size());
    byId_.reserve(rows.size());
    for (auto& row : rows) append(std::move(row));
}

void ConversationList::clear() {
    rows_.clear();
    keys_.clear();
    rowsBindingNothing_ = 0;
    byTempChatId_.clear();
    byId_.clear();
    firstOrdinal_ = 0;
}

std::size_t ConversationList::insertAtTop(ConversationsByUUID row) {
    // Only the new row is indexed: the others keep their ordinals, and so their lookup entries,
    // though each index grows by one.
    --firstOrdinal_;
    rows_.push_front(std::move(row));
    keys_.emplace_front();
    indexRow(rows_.front(), firstOrdinal_);
    return 0;
}

std::size_t ConversationList::append(ConversationsByUUID row) {
    const Ordinal ordinal = ordinalOf(rows_.size());
    rows_.push_back(std::move(row));
    keys_.emplace_back();
    indexRow(rows_.back(), ordinal);
    return rows_.size() - 1;
}

std::size_t ConversationList::insertAt(std::size_t index, ConversationsByUUID row) {
    if (index == 0) return insertAtTop(std::move(row));
    if (index >= rows_.size()) return append(std::move(row));
    // Rewrites the shorter side: inserting at 3 of 10 rows moves the three rows before it, not the
    // seven after.
    if (index < rows_.size() / 2) {
        // The newer rows keep their indexes by taking the ordinal before theirs.
        for (std::size_t i = 0; i < index; ++i) moveRowOrdinal(rows_[i], ordinalOf(i), ordinalOf(i) - 1);
        --firstOrdinal_;
    } else {
        // Walks downward so that a row taking the ordinal above cannot be matched by a later move
        // of a row that shares its key.
        for (std::size_t i = rows_.size(); i-- > index;) moveRowOrdinal(rows_[i], ordinalOf(i), ordinalOf(i) + 1);
    }
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), std::move(row));
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(index), std::nullopt);
    indexRow(rows_[index], ordinalOf(index));
    return index;
}

std::size_t ConversationList::replace(std::size_t index, ConversationsByUUID row) {
    const Ordinal ordinal = ordinalOf(index);
    ConversationsByUUID& slot = rows_.at(index);
    // Unindexed under its old keys before they can change; the cached order key is dropped too.
    unindexRow(slot, ordinal);
    slot = std::move(row);
    keys_[index].reset();
    indexRow(slot, ordinal);
    return index;
}

std::size_t ConversationList::modify(std::size_t index, const std::function<void(ConversationsByUUID&)>& change) {
    const Ordinal ordinal = ordinalOf(index);
    ConversationsByUUID& slot = rows_.at(index);
    unindexRow(slot, ordinal);
    change(slot);
    keys_[index].reset();
    indexRow(slot, ordinal);
    return index;
}

void ConversationList::remove(std::size_t index) {
    const Ordinal ordinal = ordinalOf(index);
    unindexRow(rows_.at(index), ordinal);
    // As with insertion, only the shorter side moves: removing row 2 of 10 moves rows 0 and 1 up
    // by one ordinal.
    if (index < rows_.size() / 2) {
        // The newer rows move down one place: each keeps its index by taking the next ordinal.
        for (std::size_t i = index; i-- > 0;) moveRowOrdinal(rows_[i], ordinalOf(i), ordinalOf(i) + 1);
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
        keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(index));
        ++firstOrdinal_;
    } else {
        // Walks upward for the same reason: each row takes an ordinal already given up.
        for (std::size_t i = index + 1; i < rows_.size(); ++i) {
            moveRowOrdinal(rows_[i], ordinalOf(i), ordinalOf(i) - 1);
        }
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
        keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

std::optional<std::size_t> ConversationList::indexOfTempChatId(std::string_view tempChatId) const {
    if (tempChatId.empty()) return std::nullopt;
    // With duplicates, the lowest ordinal, the topmost row, wins.
    const auto ordinal = lowest(byTempChatId_, tempChatId);
    if (!ordinal) return std::nullopt;
    return indexOf(*ordinal);
}

std::optional<std::size_t> ConversationList::indexOfId(std::int64_t id) const {
    if (id == 0) return std::nullopt;
    const auto ordinal = lowest(byId_, id);
    if (!ordinal) return std::nullopt;
    return indexOf(*ordinal);
}

std::optional<std::size_t> ConversationList::indexOfSameMessage(const ConversationsByUUID& row) const {
    if (const std::string* key = tempChatIdKey(row)) {
        if (auto index = indexOfTempChatId(*key)) return index;
    }
    // Falls back to the server id when the temporary id is absent or not shown.
    return indexOfId(row.id);
}

const StoreOrderKey& ConversationList::orderKeyAt(std::size_t index) const {
    auto& key = keys_.at(index);
    // Filled on first request and kept until the row changes.
    if (!key) key = storeOrderKeyOf(rows_[index]);
    return *key;
}

void ConversationList::indexRow(const ConversationsByUUID& row, Ordinal ordinal) {
    if (bindsNothingInItsSecond(row)) ++rowsBindingNothing_;
    if (const std::string* key = tempChatIdKey(row)) byTempChatId_.emplace(*key, ordinal);
    if (row.id != 0) byId_.emplace(row.id, ordinal);
}

void ConversationList::unindexRow(const ConversationsByUUID& row, Ordinal ordinal) {
    if (bindsNothingInItsSecond(row)) --rowsBindingNothing_;
    if (const std::string* key = tempChatIdKey(row)) eraseEntry(byTempChatId_, std::string_view(*key), ordinal);
    if (row.id != 0) eraseEntry(byId_, row.id, ordinal);
}

void ConversationList::moveRowOrdinal(const ConversationsByUUID& row, Ordinal from, Ordinal to) {
    if (const std::string* key = tempChatIdKey(row)) moveEntry(byTempChatId_, std::string_view(*key), from, to);
    if (row.id != 0) moveEntry(byId_, row.id, from, to);
}

template <class Map, class Key>
std::optional<ConversationList::Ordinal> ConversationList::lowest(const Map& map, const Key& key) {
    std::optional<Ordinal> found;
    auto [first, last] = map.equal_range(key);
    for (auto entry = first; entry != last; ++entry) {
        if (!found || entry->second < *found) found = entry->second;
    }
    return found;
}

} // namespace zorvane
