/*
 * Tests ConversationList, a row container in which index 0 is the newest row, for its edit
 * operations, its lookups by provisional id (tempChatId) and by server id, the stability of
 * references to its rows, and the order keys it keeps for each row. Lookups return the lowest
 * index whose key matches, find nothing for an empty tempChatId or id 0, and must follow rows
 * through insert, replace, modify and remove. The last test checks all of this against a plain
 * vector after each of 3000 random steps.
 */
#include "chat/ConversationList.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zorvane {
namespace {

// Makes a row with only content, tempChatId and server id set; every other field keeps its
// default.
ConversationsByUUID row(std::string content, std::optional<std::string> tempChatId = std::nullopt, std::int64_t id = 0) {
    ConversationsByUUID r;
    r.content = std::move(content);
    r.tempChatId = std::move(tempChatId);
    r.id = id;
    return r;
}

// Lists the contents in index order, with "?" for a row that has no content.
std::vector<std::string> contents(const ConversationList& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r.content.value_or("?"));
    return out;
}

TEST(ConversationListTest, NewestRowIsIndexZeroAndOlderRowsGoBelow) {
    ConversationList list({row("b"), row("c")});
    // insertAtTop and append return the index the row lands at.
    EXPECT_EQ(list.insertAtTop(row("a")), 0u);
    EXPECT_EQ(list.append(row("d")), 3u);
    EXPECT_EQ(contents(list), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(list.replace(2, row("C")), 2u);
    list.remove(1);
    EXPECT_EQ(contents(list), (std::vector<std::string>{"a", "C", "d"}));
    // modify changes the row in place through the callback and returns its index.
    EXPECT_EQ(list.modify(1, [](ConversationsByUUID& r) { r.isFailed = true; }), 1u);
    EXPECT_EQ(list[1].isFailed, true);
}

TEST(ConversationListTest, RowsAreFoundByProvisionalIdAndServerId) {
    ConversationList list({row("a", "t-a", 10), row("b", "t-b"), row("c", std::nullopt, 30)});
    list.insertAtTop(row("new", "t-new", 40));
    // After the insert at the top, "t-b" has moved from index 1 to 2.
    EXPECT_EQ(list.indexOfTempChatId("t-b"), 2u);
    EXPECT_EQ(list.indexOfId(30), 3u);
    EXPECT_EQ(list.indexOfId(40), 0u);
    EXPECT_EQ(list.indexOfTempChatId("t-x"), std::nullopt);
    EXPECT_EQ(list.indexOfId(99), std::nullopt);
    // A row changed in place is found under its new keys only.
    list.modify(2, [](ConversationsByUUID& r) { r.id = 20; });
    EXPECT_EQ(list.indexOfId(20), 2u);
    list.replace(1, row("a2", "t-a2", 11));
    // The replaced row's old keys are gone from the lookups.
    EXPECT_EQ(list.indexOfTempChatId("t-a"), std::nullopt);
    EXPECT_EQ(list.indexOfId(10), std::nullopt);
    EXPECT_EQ(list.indexOfTempChatId("t-a2"), 1u);
}

TEST(ConversationListTest, EmptyProvisionalIdAndServerIdZeroFindNothing) {
    ConversationList list({row("a", ""), row("b", std::nullopt, 0)});
    EXPECT_EQ(list.indexOfTempChatId(""), std::nullopt);
    EXPECT_EQ(list.indexOfId(0), std::nullopt);
}

TEST(ConversationListTest, SeveralRowsUnderOneKeyFindTheNewest) {
    ConversationList list({row("older", "t", 5), row("oldest", "t", 5)});
    list.insertAtTop(row("newest", "t", 5));
    list.insertAtTop(row("other"));
    // Of the three rows under "t" and id 5, the lowest index, which is the newest, is found.
    EXPECT_EQ(list.indexOfTempChatId("t"), 1u);
    EXPECT_EQ(list.indexOfId(5), 1u);
    list.remove(1);
    // With that row removed, the next lowest, "older", is found.
    EXPECT_EQ(list.indexOfTempChatId("t"), 1u);
    EXPECT_EQ(list[1].content, "older");
}

TEST(ConversationListTest, RowsStayPutWhileRowsComeInAtEitherEnd) {
    ConversationList list({row("kept")});
    // The reference is held across inserts at both ends and must still name the same row, now at
    // index 1000 after 1000 inserts at the top.
    const ConversationsByUUID& kept = list[0];
    for (int i = 0; i < 1000; ++i) {
        list.insertAtTop(row("top"));
        list.append(row("bottom"));
    }
    EXPECT_EQ(&kept, &list[1000]);
    EXPECT_EQ(kept.content, "kept");
}

// Random inserts, appends, replaces, changes and removals, checked after every step against a plain
// vector searched from index 0.
TEST(ConversationListTest, IndexAgreesWithAPlainListUnderRandomChanges) {
    // A fixed seed makes every run take the same steps.
    std::mt19937 random(20261212);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // The keys include nullopt and an empty string; neither may ever be found.
    const std::vector<std::optional<std::string>> tempIds{std::nullopt, "", "t0", "t1", "t2", "t3", "t4", "t5"};
    // Times of a few seconds, none and one that does not parse; a row of each kind that orders differently.
    const std::vector<std::optional<std::string>> times{std::nullopt, "later", "2024-03-05T10:00:00",
                                                        "2024-03-05T10:00:01", "2024-03-05T10:00:02"};
    const std::vector<std::string> types{"text", "welcomeMessage"};
    auto randomRow = [&](int serial) {
        // Ids range from 0 to 7, so id 0, which finds nothing, and repeated ids are frequent.
        auto r = row(std::to_string(serial), tempIds[pick(static_cast<int>(tempIds.size()))], pick(8));
        r.timestamp = times[pick(static_cast<int>(times.size()))];
        r.type = types[pick(static_cast<int>(types.size()))];
        return r;
    };

    ConversationList list;
    std::vector<ConversationsByUUID> model;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        // With no rows only the two inserts can run; otherwise ops 5 and 6 both fall to removal,
        // making it twice as likely as each other step.
        const int op = model.empty() ? pick(2) : pick(7);
        switch (op) {
        case 0:
            list.insertAtTop(randomRow(step));
            // The model copies the row as the list holds it.
            model.insert(model.begin(), list[0]);
            break;
        case 1:
            list.append(randomRow(step));
            model.push_back(list[list.size() - 1]);
            break;
        case 2: {
            const auto index = static_cast<std::size_t>(pick(static_cast<int>(model.size())));
            ConversationsByUUID r = randomRow(step);
            model[index] = r;
            EXPECT_EQ(list.replace(index, std::move(r)), index);
            break;
        }
        case 3: {
            const auto index = static_cast<std::size_t>(pick(static_cast<int>(model.size())));
            const std::int64_t id = pick(8);
            const auto time = times[pick(static_cast<int>(times.size()))];
            model[index].id = id;
            model[index].timestamp = time;
            list.modify(index, [&](ConversationsByUUID& r) {
                r.id = id;
                r.timestamp = time;
            });
            break;
        }
        case 4: {
            // insertAt accepts any index up to the size, so the pick runs to size + 1.
            const auto index = static_cast<std::size_t>(pick(static_cast<int>(model.size()) + 1));
            EXPECT_EQ(list.insertAt(index, randomRow(step)), index);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(index), list[index]);
            break;
        }
        default: {
            const auto index = static_cast<std::size_t>(pick(static_cast<int>(model.size())));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
            list.remove(index);
            break;
        }
        }

        ASSERT_EQ(list.size(), model.size());
        for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(list[i].content, model[i].content);
        for (const auto& key : tempIds) {
            if (!key) continue;
            std::optional<std::size_t> expected;
            for (std::size_t i = 0; i < model.size() && !expected; ++i) {
                // The expected index is that of the first model row holding this non-empty key.
                if (!key->empty() && model[i].tempChatId == key) expected = i;
            }
            ASSERT_EQ(list.indexOfTempChatId(*key), expected) << *key;
        }
        for (std::int64_t id = 0; id < 8; ++id) {
            std::optional<std::size_t> expected;
            for (std::size_t i = 0; i < model.size() && !expected; ++i) {
                if (id != 0 && model[i].id == id) expected = i;
            }
            ASSERT_EQ(list.indexOfId(id), expected) << id;
        }
        // The order keys the list keeps are those of its rows as they are now; a few are asked for each
        // step, so that some are kept across changes and others are worked out afresh.
        std::size_t bindingNothing = 0;
        // The count of rows with server id 0 and type welcomeMessage must match what the list
        // reports.
        for (const auto& r : model) bindingNothing += r.id == 0 && r.type == "welcomeMessage" ? 1 : 0;
        ASSERT_EQ(list.rowsBindingNothing(), bindingNothing);
        for (int n = 0; n < 3 && !model.empty(); ++n) {
            const auto index = static_cast<std::size_t>(pick(static_cast<int>(model.size())));
            // storeOrderKeyOf works the key out from the row as it is now; the key the list keeps
            // must match it in time, id and bindsNothing.
            const auto expected = storeOrderKeyOf(model[index]);
            const auto& kept = list.orderKeyAt(index);
            ASSERT_EQ(kept.time, expected.time) << index;
            ASSERT_EQ(kept.id, expected.id) << index;
            ASSERT_EQ(kept.bindsNothing, expected.bindsNothing) << index;
        }
    }
}

} // namespace
} // namespace zorvane
