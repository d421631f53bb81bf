#include "platform/json/JsonItemFilter.h"
#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <string>

using namespace zorvane;

namespace {

// A message of the lists the filter reads; `size` bytes of text make one oversized.
std::string item(int id, std::size_t size = 5) {
    return R"({"id":)" + std::to_string(id) + R"(,"content":")" + std::string(size, 'x') + R"(","files":[{"url":"u"}]})";
}

struct Filtered {
    Result<std::string> text;
    std::size_t dropped;
};

// The text read in pieces of `piece` bytes (a whole text at once when 0).
Filtered filter(const std::string& text, std::size_t limit, std::size_t piece = 0, std::string passThrough = {}) {
    json::JsonItemFilter reader(limit, std::move(passThrough));
    if (piece == 0) piece = text.size();
    for (std::size_t at = 0; at < text.size(); at += piece)
        if (!reader.write(std::string_view(text).substr(at, piece))) break;
    auto kept = reader.finish();
    return {std::move(kept), reader.droppedItems()};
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

// What is kept is held to the limit too: past it outside an item, or in total, the text fails as a whole; so
// does one read far past it.
TEST(JsonItemFilter, TextsOverTheLimitAsAWholeFail) {
    const struct {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"a field outside the items", R"({"message":")" + std::string(400, 'z') + R"(","result":[]})",
         "The reply passes the size limit of 300 bytes."},
        {"items that fit one by one", R"({"result":[)" + item(1, 120) + "," + item(2, 120) + "," + item(3, 120) + "]}",
         "The reply passes the size limit of 300 bytes."},
        {"an item without end, read past four times the limit", R"({"result":[{"content":")" + std::string(1300, 'e'),
         "The reply passes the size limit of 300 bytes."},
        {"not JSON", R"({"result":[)" + item(1) + ",]}", nullptr},
        {"nested past any reply's depth", std::string(100, '[') + std::string(100, ']'), nullptr},
        {"two texts", R"({"result":[]}{"result":[]})", nullptr},
        {"cut short", R"({"result":[)" + item(1), nullptr},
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
