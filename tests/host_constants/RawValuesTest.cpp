/*
 * Checks the host's raw-value enumerations through the RawValues<E> tables and the toRaw, fromRaw,
 * toJSON and fromJSON helpers. A typed suite runs the same two tests over eight enumerations, with
 * Expected<E> supplying each one's case count. Separate tests fix which enumerations have JSON
 * coding, the difference between OrderStatus's raw texts and its case names, and exact float
 * matching for system sounds.
 */
#include "host_constants/DeviceType.h"
#include "host_constants/DisputeStatus.h"
#include "host_constants/DisputeString.h"
#include "host_constants/EmptyImage.h"
#include "host_constants/LoginType.h"
#include "host_constants/OrderStatus.h"
#include "host_constants/UserType.h"
#include "host_constants/defaultSystemSound.h"
#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <boost/json/value_from.hpp>

#include <cctype>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <unordered_set>

namespace zorvane {
namespace {

// The primary template's count of zero means an enumeration added to Enumerations without its own
// specialisation fails the size check, unless its case list is also empty.
template <class E> struct Expected {
    static constexpr std::size_t count = 0;
};
template <> struct Expected<DeviceType> { static constexpr std::size_t count = 2; };
template <> struct Expected<OrderStatus> { static constexpr std::size_t count = 10; };
template <> struct Expected<EmptyImage> { static constexpr std::size_t count = 5; };
template <> struct Expected<DisputeStatus> { static constexpr std::size_t count = 3; };
template <> struct Expected<DisputeString> { static constexpr std::size_t count = 2; };
template <> struct Expected<UserType> { static constexpr std::size_t count = 2; };
template <> struct Expected<defaultSystemSound> { static constexpr std::size_t count = 5; };
template <> struct Expected<LoginType> { static constexpr std::size_t count = 3; };

template <class E> class RawValuesTest : public testing::Test {};
using Enumerations =
    testing::Types<DeviceType, OrderStatus, EmptyImage, DisputeStatus, DisputeString, UserType, defaultSystemSound,
                   LoginType>;
TYPED_TEST_SUITE(RawValuesTest, Enumerations);

// Every case in declaration order, unique raw values, and toRaw / fromRaw inverse to each other.
TYPED_TEST(RawValuesTest, CasesAreInDeclarationOrderWithUniqueRawValuesThatRoundTrip) {
    using E = TypeParam;
    const auto& cases = RawValues<E>::cases;
    ASSERT_EQ(cases.size(), Expected<E>::count);
    std::set<RawOf<E>> raws;
    // RawValueHash must be able to key an unordered_set, and every case must stay distinct in it.
    std::unordered_set<E, RawValueHash> hashed;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The cast requires the enumerators to be numbered 0, 1, 2 and so on, in the table's
        // order.
        EXPECT_EQ(static_cast<std::size_t>(cases[i].value), i);
        EXPECT_TRUE(raws.insert(cases[i].raw).second);
        EXPECT_EQ(toRaw(cases[i].value), cases[i].raw);
        EXPECT_EQ(fromRaw<E>(cases[i].raw), cases[i].value);
        hashed.insert(cases[i].value);
    }
    EXPECT_EQ(hashed.size(), cases.size());
}

// Texts match only whole and in the same letter case; JSON writes the raw value and reads only raw values.
TYPED_TEST(RawValuesTest, TextsMatchWholeAndCaseSensitivelyAndJsonRoundTrips) {
    using E = TypeParam;
    // Only text-valued enumerations get these spelling checks. changed is the raw text in upper
    // case, or in lower case if upper case leaves it unchanged. That text, the raw text with a
    // trailing space, and the raw text without its first character must all fail to match.
    if constexpr (std::is_same_v<RawOf<E>, std::string_view>) {
        for (const auto& c : RawValues<E>::cases) {
            std::string upper(c.raw), lower(c.raw);
            for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            const std::string changed = upper != c.raw ? upper : lower;
            EXPECT_EQ(fromRaw<E>(changed), std::nullopt) << changed;
            EXPECT_EQ(fromRaw<E>(std::string(c.raw) + " "), std::nullopt);
            EXPECT_EQ(fromRaw<E>(c.raw.substr(1)), std::nullopt);
            // A JSON-coded value must serialise as its quoted raw text through both toJSON and
            // Boost.JSON's value_from, and must read back through fromJSON. A wrongly cased text
            // must fail as dataCorrupted, and a number must fail as typeMismatch.
            if constexpr (JsonRawValued<E>) {
                const auto json = toJSON(c.value);
                EXPECT_EQ(json::serialize(json), "\"" + std::string(c.raw) + "\"");
                EXPECT_EQ(boost::json::value_from(c.value), json);
                auto back = fromJSON<E>(json);
                ASSERT_TRUE(back);
                EXPECT_EQ(*back, c.value);
                auto wrong = fromJSON<E>(boost::json::value(changed));
                ASSERT_FALSE(wrong);
                EXPECT_EQ(wrong.error().kind, ErrorKind::dataCorrupted);
            }
        }
        EXPECT_EQ(fromRaw<E>(""), std::nullopt);
    }
    if constexpr (JsonRawValued<E>) {
        auto notText = fromJSON<E>(boost::json::value(1));
        ASSERT_FALSE(notText);
        EXPECT_EQ(notText.error().kind, ErrorKind::typeMismatch);
    }
}

TEST(RawValueDetailsTest, CodingAndListsAreWhereTheyBelong) {
    // JsonRawValued is checked at compile time. OrderStatus and defaultSystemSound are the two
    // enumerations without JSON coding.
    EXPECT_TRUE(JsonRawValued<DeviceType>);
    EXPECT_TRUE(JsonRawValued<EmptyImage>);
    EXPECT_TRUE(JsonRawValued<DisputeStatus>);
    EXPECT_TRUE(JsonRawValued<DisputeString>);
    EXPECT_TRUE(JsonRawValued<UserType>);
    EXPECT_TRUE(JsonRawValued<LoginType>);
    EXPECT_FALSE(JsonRawValued<OrderStatus>);
    EXPECT_FALSE(JsonRawValued<defaultSystemSound>);

    const auto all = allCases<OrderStatus>();
    EXPECT_EQ(all.front(), OrderStatus::ORDERED);
    EXPECT_EQ(all.back(), OrderStatus::None);
    // Case names are not raw values.
    EXPECT_EQ(fromRaw<OrderStatus>("CANCELLED"), OrderStatus::CANCEL);
    EXPECT_EQ(fromRaw<OrderStatus>("CANCEL"), std::nullopt);
    EXPECT_EQ(fromRaw<OrderStatus>("None"), std::nullopt);

    // A JSON string from the platform parser must decode the same way as one built in code.
    auto decoded = json::parse("\"ios\"", true);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*fromJSON<DeviceType>(*decoded), DeviceType::ios);
}

// Sound raw values are floats matched by exact equality. A whole number matches, while 1519.5, a
// negative value, NaN and infinity match nothing.
TEST(RawValueDetailsTest, SystemSoundsMatchByFloatingPointEquality) {
    struct Case {
        float raw;
        std::optional<defaultSystemSound> sound;
    };
    for (const auto& c : {Case{1519, defaultSystemSound::peek}, Case{1519.5f, std::nullopt},
                          Case{1107, defaultSystemSound::Failed}, Case{-1519, std::nullopt},
                          Case{std::numeric_limits<float>::quiet_NaN(), std::nullopt},
                          Case{std::numeric_limits<float>::infinity(), std::nullopt}}) {
        EXPECT_EQ(fromRaw<defaultSystemSound>(c.raw), c.sound) << c.raw;
    }
}

} // namespace
} // namespace zorvane
