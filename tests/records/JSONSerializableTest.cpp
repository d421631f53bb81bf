/*
 * Checks what JSONSerializable's reflection-based map contains and how its byte coding reports
 * failures. Each test struct lists its fields with BOOST_DESCRIBE_STRUCT, and JSONRepresentation
 * builds a map from those names. Nested values are converted by rule: adopters and lists of
 * adopters become maps, a type that supplies its own JSONRepresentation has it called, and other
 * values are stored as they are. toData and getDecodedObject write log lines on failure, which
 * TestEnvironment's capturing sink collects.
 */
#include "records/JSONSerializable.h"
#include "support/JsonAssertions.h"
#include "support/TestEnvironment.h"

#include <boost/describe/class.hpp>
#include <gtest/gtest.h>

#include <limits>

using namespace zorvane;
using zorvane::testing::jsonEquals;

namespace {

struct Item : JSONSerializable<Item> {
    std::string label;
};
BOOST_DESCRIBE_STRUCT(Item, (), (label))

// Supplies its own map, which every use of the representation must call.
struct Custom : JSONSerializable<Custom> {
    std::int64_t value = 0;
    // Nested uses must go through this method rather than the reflected field. So value 4 shows up
    // as {"custom":40} in the parent's map, and a list entry with value 1 shows up as 10.
    JsonMap JSONRepresentation() const { return {{"custom", value * 10}}; }
};
BOOST_DESCRIBE_STRUCT(Custom, (), (value))

struct ChatOnly : JsonSerializingChat<ChatOnly> {
    std::string note;
};
BOOST_DESCRIBE_STRUCT(ChatOnly, (), (note))

struct Profile : JSONSerializable<Profile> {
    std::string name;
    std::int64_t count = 0;
    std::optional<std::string> nickname;
};
BOOST_DESCRIBE_STRUCT(Profile, (), (name, count, nickname))

struct Everything : JSONSerializable<Everything> {
    std::vector<Item> items;
    std::vector<std::any> mixed;
    std::vector<std::any> erased;
    std::vector<Item> none;
    std::map<std::string, Item> byName;
    std::optional<Item> maybe;
    std::optional<Item> missing;
    ChatOnly chat;
    Custom custom;
    std::vector<Custom> customs;
};
BOOST_DESCRIBE_STRUCT(Everything, (), (items, mixed, erased, none, byName, maybe, missing, chat, custom, customs))

struct ChatEverything : JsonSerializingChat<ChatEverything> {
    ChatOnly chat;
    Item item;
};
BOOST_DESCRIBE_STRUCT(ChatEverything, (), (chat, item))

struct Empty : JSONSerializable<Empty> {};
BOOST_DESCRIBE_STRUCT(Empty, (), ())

struct Base {
    std::string inherited;
};
BOOST_DESCRIBE_STRUCT(Base, (), (inherited))

struct Derived : Base, JSONSerializable<Derived> {
    std::string own;
};
BOOST_DESCRIBE_STRUCT(Derived, (Base), (own))

struct Timed : JSONSerializable<Timed> {
    // The test puts an infinite Date here so that encoding fails.
    std::optional<Date> when;
};
BOOST_DESCRIBE_STRUCT(Timed, (), (when))

template <class T> const T& as(const JsonMap& map, const std::string& key) {
    // map.at throws if the key is missing, and any_cast to a reference throws if the held type
    // differs. So EXPECT_NO_THROW around this call checks both that the key exists and what type
    // it holds.
    return std::any_cast<const T&>(map.at(key));
}

TEST(JSONSerializable, FieldsBecomeAMapUnderTheirNames) {
    Profile p;
    p.name = "Ann";
    p.count = 2;
    const JsonMap map = p.JSONRepresentation();
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(as<std::string>(map, "name"), "Ann");
    EXPECT_EQ(as<std::int64_t>(map, "count"), 2);
    // In the map, an empty optional is stored as JsonNull. toData below leaves the same field out
    // entirely.
    EXPECT_NO_THROW(as<JsonNull>(map, "nickname"));

    // The bytes are the record's own coding: the absent field is left out, not null.
    auto data = p.toData();
    ASSERT_TRUE(data.has_value());
    EXPECT_TRUE(jsonEquals(*data, R"({"name":"Ann","count":2})"));

    // A struct with no described fields gives an empty map.
    EXPECT_TRUE(Empty{}.JSONRepresentation().empty());
    const JsonMap derived = Derived{}.JSONRepresentation();
    EXPECT_EQ(derived.size(), 1u);
    EXPECT_TRUE(derived.count("own"));
}

TEST(JSONSerializable, NestedValuesFollowTheFirstMatchingRule) {
    Everything e;
    e.items = {Item{.label = "a"}, Item{.label = "b"}};
    e.mixed = {std::any(Item{.label = "x"}), std::any(std::string("text"))};
    e.erased = {std::any(Item{.label = "y"})};
    e.byName = {{"k", Item{.label = "v"}}};
    e.maybe = Item{.label = "m"};
    e.chat.note = "n";
    e.custom.value = 4;
    e.customs = {Custom{.value = 1}};
    const JsonMap map = e.JSONRepresentation();

    // A vector of adopters becomes a vector of maps, one per element, in order.
    const auto& items = as<std::vector<JsonMap>>(map, "items");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(as<std::string>(items[0], "label"), "a");
    EXPECT_EQ(as<std::string>(items[1], "label"), "b");

    // A list that is not all adopters stays as it is, its record included as the record.
    const auto& mixed = as<std::vector<std::any>>(map, "mixed");
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(std::any_cast<const Item&>(mixed[0]).label, "x");
    // When every std::any element holds an adopter, the list is converted just like a typed list.
    // An empty typed list still becomes an empty vector of maps.
    EXPECT_EQ(as<std::vector<JsonMap>>(map, "erased").size(), 1u);
    EXPECT_TRUE(as<std::vector<JsonMap>>(map, "none").empty());

    // A text-keyed map is stored as it is, adopters inside and all.
    EXPECT_EQ((as<std::map<std::string, Item>>(map, "byName").at("k").label), "v");
    // A present optional adopter becomes a map, while an empty one becomes JsonNull.
    EXPECT_EQ(as<std::string>(as<JsonMap>(map, "maybe"), "label"), "m");
    EXPECT_NO_THROW(as<JsonNull>(map, "missing"));
    EXPECT_EQ(as<ChatOnly>(map, "chat").note, "n");
    // custom.value is 4, so the custom method gives 4 * 10 = 40. The element in customs has value
    // 1, which gives 10.
    EXPECT_EQ(as<std::int64_t>(as<JsonMap>(map, "custom"), "custom"), 40);
    EXPECT_EQ(as<std::int64_t>(as<std::vector<JsonMap>>(map, "customs")[0], "custom"), 10);

    // The other capability behaves the same: only JSONSerializable adopters become maps.
    ChatEverything c;
    c.item.label = "i";
    const JsonMap chatMap = c.JSONRepresentation();
    EXPECT_NO_THROW(as<ChatOnly>(chatMap, "chat"));
    EXPECT_EQ(as<std::string>(as<JsonMap>(chatMap, "item"), "label"), "i");
}

TEST(JSONSerializable, EncodingFailurePrintsOneLine) {
    zorvane::testing::TestEnvironment env;
    CapturingSink& log = env.log();
    Timed t;
    // An infinite time cannot be encoded, so toData returns nothing and logs exactly one line.
    // That line names the failing key and the Date value.
    t.when = Date(std::numeric_limits<double>::infinity());
    EXPECT_FALSE(t.toData().has_value());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Error in Encoding  [\"when\": Date(", 0), 0u) << lines[0];
}

TEST(JSONSerializable, DecodingBytesPrintsTwoLinesOnFailure) {
    zorvane::testing::TestEnvironment env;
    CapturingSink& log = env.log();
    auto profile = getDecodedObject<Profile>(R"({"name":"Ann","count":2})");
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->name, "Ann");
    // The type parameter may also be a vector, which decodes from a JSON array. Success writes no
    // log lines.
    auto list = getDecodedObject<std::vector<Profile>>(R"([{"name":"A","count":1}])");
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->size(), 1u);
    EXPECT_TRUE(log.lines().empty());

    EXPECT_FALSE(getDecodedObject<Profile>("not json").has_value());
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    // Text that is not JSON is logged as nil on the first line, before the decoding error line.
    EXPECT_EQ(lines[0], "Manually parsed   nil");
    EXPECT_EQ(lines[1].rfind("Error in Decoding OBject  ", 0), 0u);

    log.clear();
    EXPECT_FALSE(getDecodedObject<Profile>(R"([1,"a"])").has_value());
    lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    // When the text parses but has the wrong shape, the first line echoes the parsed JSON. Here
    // that is the array [1,"a"].
    EXPECT_EQ(lines[0], R"(Manually parsed   [1,"a"])");

    log.clear();
    EXPECT_FALSE(getDecodedObject<Profile>("7").has_value());
    EXPECT_EQ(log.lines().at(0), "Manually parsed   7");
}

} // namespace
