#include "platform/json/JsonItemFilter.h"
#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zorvane;

namespace {

// A message of the lists the filter reads; `size` bytes of text make one oversized.
std::string item(int id, std::size_t size = 5) {
    return R"({"id":)" + std::to_string(id) + R"(,"content":")" + std::string(size, 'x') + R"(","files":[{"url":"u"}]})";
}

// A message whose compact text is exactly `bytes` long.
std::string sized(int id, std::size_t bytes) {
    const std::string head = R"({"id":)" + std::to_string(id) + R"(,"content":")";
    const std::string tail = R"("})";
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

struct Filtered {
    Result<std::string> text;
    std::size_t dropped;
    std::vector<json::JsonItemFilter::LeftOut> leftOut;
};

// The text read in pieces of `piece` bytes (a whole text at once when 0).
Filtered filter(const std::string& text, std::size_t limit, std::size_t piece = 0, std::string passThrough = {}) {
    json::JsonItemFilter reader(limit, std::move(passThrough));
    if (piece == 0) piece = text.size();
    for (std::size_t at = 0; at < text.size(); at += piece)
        if (!reader.write(std::string_view(text).substr(at, piece))) break;
    auto kept = reader.finish();
    return {std::move(kept), reader.leftOut().size(), reader.leftOut()};
}

// The same JSON, whatever its spacing.
std::string compact(const std::string& text) {
    auto parsed = json::parse(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed ? json::serialize(*parsed) : std::string();
}

} // namespace

// An item that alone passes the limit is left out wherever it stands, and only it; the rest reads as sent,
// however the text is split.
TEST(JsonItemFilter, LeavesOutOnlyTheOversizedItems) {
    const std::string big = item(9, 400);
    const struct {
        const char* name;
        std::string text;
        std::string kept;
        std::size_t dropped;
    } cases[] = {
        {"first", R"({"isSuccess":true,"result":[)" + big + "," + item(1) + "," + item(2) + "]}",
         R"({"isSuccess":true,"result":[)" + item(1) + "," + item(2) + "]}", 1},
        {"middle", R"({"result":[)" + item(1) + "," + big + "," + item(2) + R"(],"totalPages":3})",
         R"({"result":[)" + item(1) + "," + item(2) + R"(],"totalPages":3})", 1},
        {"last", R"({"result":[)" + item(1) + "," + item(2) + "," + big + "]}",
         R"({"result":[)" + item(1) + "," + item(2) + "]}", 1},
        {"all", R"({"result":[)" + big + "," + big + "]}", R"({"result":[]})", 2},
        {"none", R"({"result":[)" + item(1) + "]}", R"({"result":[)" + item(1) + "]}", 0},
        {"an attachment's oversized name takes its message",
         R"({"result":[)" + item(1) + R"(,{"id":2,"files":[{"url":")" + std::string(400, 'y') + R"("}]}]})",
         R"({"result":[)" + item(1) + "]}", 1},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const auto out = filter(c.text, 300, piece);
            ASSERT_TRUE(out.text.ok()) << out.text.error().message;
            EXPECT_EQ(*out.text, compact(c.kept));
            EXPECT_EQ(out.dropped, c.dropped);
        }
    }
}

// A hub message's arguments are not items themselves: the items are the messages of the lists inside them.
TEST(JsonItemFilter, HubArgumentsPassThroughToTheirLists) {
    const auto message = [](const std::string& list) {
        return R"({"type":1,"target":"SyncMessagesListener","arguments":[{"listConversationVM":[)" + list + "]}]}";
    };
    const auto out = filter(message(item(1) + "," + item(2, 400) + "," + item(3)), 300, 3, "arguments");
    ASSERT_TRUE(out.text.ok()) << out.text.error().message;
    EXPECT_EQ(*out.text, compact(message(item(1) + "," + item(3))));
    EXPECT_EQ(out.dropped, 1u);

    // A live message is an argument itself: oversized, the hub message fails whole.
    const auto live = filter(R"({"type":1,"target":"ReceiveMessage","arguments":[)" + item(4, 400) + "]}", 300, 0,
                             "arguments");
    EXPECT_FALSE(live.text.ok());
}

// The limit bounds the messages kept, not the text read: messages are left out, largest first (of two alike,
// the later), until those kept come to at most the limit, and everything else is kept. A message as long as
// the limit is kept; one byte longer is left out wherever it stands in its list.
TEST(JsonItemFilter, LeavesOutTheLargestMessagesUntilTheRestFits) {
    constexpr std::size_t limit = 300;
    const auto page = [](const std::vector<std::string>& items) {
        std::string list;
        for (const auto& item : items) list += (list.empty() ? "" : ",") + item;
        return R"({"isSuccess":true,"result":[)" + list + R"(],"totalPages":1})";
    };
    using LeftOut = std::vector<std::pair<std::int64_t, std::size_t>>; // id, bytes
    const struct {
        const char* name;
        std::vector<std::string> items;
        std::vector<std::string> kept;
        LeftOut leftOut;
    } cases[] = {
        {"as long as the limit, alone", {sized(1, limit)}, {sized(1, limit)}, {}},
        {"one byte over, alone", {sized(1, limit + 1)}, {}, {{1, limit + 1}}},
        {"one byte over, first", {sized(1, limit + 1), sized(2, 40), sized(3, 40)}, {sized(2, 40), sized(3, 40)},
         {{1, limit + 1}}},
        {"one byte over, between", {sized(2, 40), sized(1, limit + 1), sized(3, 40)}, {sized(2, 40), sized(3, 40)},
         {{1, limit + 1}}},
        {"one byte over, last", {sized(2, 40), sized(3, 40), sized(1, limit + 1)}, {sized(2, 40), sized(3, 40)},
         {{1, limit + 1}}},
        {"two under the limit, over it together", {sized(1, 200), sized(2, 180), sized(3, 40)},
         {sized(2, 180), sized(3, 40)}, {{1, 200}}},
        {"the larger goes, wherever it stands", {sized(3, 40), sized(2, 180), sized(1, 200)},
         {sized(3, 40), sized(2, 180)}, {{1, 200}}},
        {"together exactly the limit", {sized(1, 150), sized(2, 150)}, {sized(1, 150), sized(2, 150)}, {}},
        {"one byte over together", {sized(1, 150), sized(2, 151)}, {sized(1, 150)}, {{2, 151}}},
        {"alike: the later goes", {sized(1, 100), sized(2, 101), sized(3, 101)}, {sized(1, 100), sized(2, 101)},
         {{3, 101}}},
        {"largest first until the rest fits", {sized(1, 180), sized(2, 90), sized(3, 150), sized(4, 60)},
         {sized(2, 90), sized(3, 150), sized(4, 60)}, {{1, 180}}},
        {"several go", {sized(1, 250), sized(2, 260), sized(3, 270), sized(4, 30)}, {sized(1, 250), sized(4, 30)},
         {{2, 260}, {3, 270}}},
        {"without an id", {R"({"content":")" + std::string(400, 'n') + R"("})", sized(2, 40)}, {sized(2, 40)},
         {{-1, 414}}},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const auto out = filter(page(c.items), limit, piece);
            ASSERT_TRUE(out.text.ok()) << out.text.error().message;
            EXPECT_EQ(*out.text, compact(page(c.kept)));
            LeftOut leftOut;
            for (const auto& item : out.leftOut) leftOut.emplace_back(item.id.value_or(-1), item.bytes);
            std::sort(leftOut.begin(), leftOut.end());
            EXPECT_EQ(leftOut, c.leftOut);
        }
    }
}

// The lists of one text share the limit, and a message of any length, even one many times the limit, is
// read through to the rest of the text without being held.
TEST(JsonItemFilter, ReadsThroughMessagesOfAnyLengthToTheRest) {
    const std::string text = R"({"a":[)" + sized(1, 120) + "," + sized(2, 3000) + R"(],"b":[)" + sized(3, 120) + "," +
                             sized(4, 100) + R"(],"n":[1,2]})";
    json::JsonItemFilter reader(300);
    for (std::size_t at = 0; at < text.size(); at += 64) ASSERT_TRUE(reader.write(std::string_view(text).substr(at, 64)));
    EXPECT_EQ(reader.itemsRead(), 4u);
    const auto kept = reader.finish();
    ASSERT_TRUE(kept.ok()) << kept.error().message;
    EXPECT_EQ(*kept, compact(R"({"a":[)" + sized(1, 120) + R"(],"b":[)" + sized(4, 100) + R"(],"n":[1,2]})"));
    ASSERT_EQ(reader.leftOut().size(), 2u);
    EXPECT_EQ(reader.leftOutLine(reader.leftOut()[0], "a reply"),
              "Message 2 of 3000 bytes left out of a reply: the messages kept stay within the limit of 300 bytes; "
              "the rest of it is read.");
}

// What is kept outside the messages is held to the limit too: past it the text fails as a whole, there being
// nothing to leave out; so does what is not one JSON text.
TEST(JsonItemFilter, TextsOverTheLimitOutsideTheirItemsFail) {
    const struct {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"a field outside the items", R"({"message":")" + std::string(400, 'z') + R"(","result":[]})",
         "The reply passes the size limit of 300 bytes."},
        {"not JSON", R"({"result":[)" + item(1) + ",]}", nullptr},
        {"nested past any reply's depth", std::string(100, '[') + std::string(100, ']'), nullptr},
        {"two texts", R"({"result":[]}{"result":[]})", nullptr},
        {"cut short", R"({"result":[)" + item(1), nullptr},
        {"an item without end, read far past the limit", R"({"result":[{"content":")" + std::string(1300, 'e'),
         "The reply is not JSON: incomplete JSON."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = filter(c.text, 300, 5);
        ASSERT_FALSE(out.text.ok());
        if (c.error) EXPECT_EQ(out.text.error().message, c.error);
    }
}

// Texts, keys and numbers come out as they went in: escapes, other scripts, integers past 2^53, exact
// decimals.
TEST(JsonItemFilter, KeepsValuesExactly) {
    const std::string text =
        R"({"result":[{"id":9007199254740993,"big":18446744073709551615,"d":-1.2500e-3,"t":"a\"b\\c\n\u0001 \u00e9 )"
        "\xe2\x82\xac" R"(","k\"ey":[true,false,null,[],{}]}],"n":0})";
    for (const std::size_t piece : {std::size_t{0}, std::size_t{1}}) {
        const auto out = filter(text, 4096, piece);
        ASSERT_TRUE(out.text.ok()) << out.text.error().message;
        EXPECT_EQ(compact(*out.text), compact(text));
        EXPECT_NE(out.text->find("9007199254740993"), std::string::npos);
        EXPECT_NE(out.text->find("-1.2500e-3"), std::string::npos);
    }
}

// What an item costs besides its text counts too: a text of very many tiny items holds no more than one of
// a few large ones, its lists keep as many items as that allows, leaving out the larger first, and leave out
// the rest, the last with its id; its console lines stay few.
TEST(JsonItemFilter, VeryManyTinyItemsHoldNoMoreThanTheLimitAllows) {
    constexpr std::size_t limit = 64 * 1024;
    constexpr std::size_t count = 500'000;
    json::JsonItemFilter reader(limit);
    ASSERT_TRUE(reader.write(R"({"result":[{})"));
    const std::string piece = [] {
        std::string text;
        for (int n = 0; n < 5'000; ++n) text += R"(,{"a":1},{})";
        return text;
    }();
    std::size_t mostHeld = 0;
    for (std::size_t written = 1; written < count; written += 10'000) {
        ASSERT_TRUE(reader.write(piece));
        mostHeld = std::max(mostHeld, reader.heldBytes());
    }
    ASSERT_TRUE(reader.write(R"(,{"id":7}],"n":1})"));
    EXPECT_EQ(reader.itemsRead(), count + 2);
    EXPECT_LE(mostHeld, 4 * limit);

    const auto kept = reader.finish();
    ASSERT_TRUE(kept.ok()) << kept.error().message;
    const auto text = json::parse(*kept);
    ASSERT_TRUE(text.ok()) << kept->substr(0, 100);
    const auto& items = text->as_object().at("result").as_array();
    EXPECT_GT(items.size(), 100u);
    EXPECT_LT(items.size(), limit / 32);
    EXPECT_TRUE(std::all_of(items.begin(), items.end(), [](const auto& item) { return item.as_object().empty(); }));
    EXPECT_EQ(text->as_object().at("n"), 1);
    EXPECT_EQ(reader.leftOut().size() + reader.leftOutBeyond().count, count + 2 - items.size());
    EXPECT_EQ(reader.leftOutIds(), std::vector<std::int64_t>{7});
    const auto lines = reader.leftOutLines("a reply");
    ASSERT_EQ(lines.size(), reader.leftOut().size() + 1);
    EXPECT_LE(lines.size(), 101u);
    EXPECT_EQ(lines.back(), std::to_string(reader.leftOutBeyond().count) + " more messages of " +
                                std::to_string(reader.leftOutBeyond().bytes) +
                                " bytes in all left out of a reply: the messages kept stay within the limit of "
                                "65536 bytes; the rest of it is read.");
}

// Past the hundred left out one by one, the rest are summed up under the largest of their ids, wherever it
// stands among them: a sync point moved to it passes them all.
TEST(JsonItemFilter, TheRestLeftOutNameTheirLargestId) {
    const struct {
        const char* name;
        std::vector<int> restIds;
        std::int64_t largest;
    } cases[] = {
        {"largest first", {900, 700, 800}, 900},
        {"largest between", {700, 900, 800}, 900},
        {"largest last", {700, 800, 900}, 900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string list;
        for (int id = 1; id <= 100; ++id) list += (list.empty() ? "" : ",") + sized(id, 400);
        for (const int id : c.restIds) list += "," + sized(id, 400);
        json::JsonItemFilter reader(300);
        ASSERT_TRUE(reader.write(R"({"result":[)" + list + "]}"));
        ASSERT_TRUE(reader.finish().ok());
        ASSERT_EQ(reader.leftOut().size(), 100u);
        EXPECT_EQ(reader.leftOutBeyond().count, c.restIds.size());
        EXPECT_EQ(reader.leftOutBeyond().largestId, c.largest);
        EXPECT_EQ(reader.leftOutIds().back(), c.largest);
    }
}
