/*
 * Checks that UUID::make yields upper-case version-4 text that does not repeat, and that
 * fromString accepts its own form in either case and refuses malformed text. An installed
 * generator, such as countingGenerator, replaces random generation until TestEnvironment puts the
 * random one back. ProcessInfo::globallyUniqueString must stay distinct across four threads even
 * while the generator returns one constant value.
 */
#include "platform/foundation/ProcessInfo.h"
#include "platform/foundation/UUID.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>
#include <vector>

using namespace zorvane;

using zorvane::testing::TestEnvironment;

TEST(UUID, RandomIdentifiersAreVersion4UpperCaseAndDistinct) {
    // Only upper-case hex digits match; the third group must begin with the version digit 4, and
    // the fourth with 8, 9, A or B.
    const std::regex format("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    constexpr int count = 2000;
    for (int i = 0; i < count; ++i) {
        const std::string text = UUID::make().uuidString();
        ASSERT_EQ(text.size(), 36u);
        ASSERT_TRUE(std::regex_match(text, format)) << text;
        seen.insert(text);
    }
    // Of 2000 draws, a set of 2000 elements means no two were equal.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(count));
}

TEST(UUID, ParsesItsOwnFormInEitherCase) {
    const UUID id = UUID::random();
    EXPECT_EQ(UUID::fromString(id.uuidString()), id);
    EXPECT_EQ(UUID::fromString("0123abcd-ef01-4234-8567-89abcdef0123")->uuidString(),
              "0123ABCD-EF01-4234-8567-89ABCDEF0123");
    // Rejected forms: empty text, one digit short, one digit long, a dash replaced by a hex digit,
    // a non-hex G, and a dash moved one place left.
    for (const char* bad : {"", "0123ABCD-EF01-4234-8567-89ABCDEF012", "0123ABCD-EF01-4234-8567-89ABCDEF01234",
                            "0123ABCDEEF01-4234-8567-89ABCDEF0123", "0123ABCD-EF01-4234-8567-89ABCDEF012G",
                            "0123ABC-DEF01-4234-8567-89ABCDEF0123"}) {
        EXPECT_FALSE(UUID::fromString(bad).has_value()) << bad;
    }
}

TEST(UUID, InstalledGeneratorGivesAFixedSequenceUntilRemoved) {
    {
        TestEnvironment env; // puts the random generator back
        UUID::setGenerator(UUID::countingGenerator());
        EXPECT_EQ(UUID::make().uuidString(), "00000000-0000-4000-8000-000000000001");
        EXPECT_EQ(UUID::make().uuidString(), "00000000-0000-4000-8000-000000000002");
        EXPECT_EQ(UUID::make().uuidString(), "00000000-0000-4000-8000-000000000003");
    }
    // Past the block the environment has put the random generator back, so the counting sequence's
    // zero prefix no longer appears.
    EXPECT_NE(UUID::make().uuidString().substr(0, 8), "00000000");
}

TEST(ProcessInfo, GloballyUniqueStringIsNewOnEveryCallEvenWithAFixedGenerator) {
    TestEnvironment env;
    UUID::setGenerator([] { return UUID(); });
    std::set<std::string> seen;
    std::mutex mutex;
    std::vector<std::thread> threads;
    constexpr int perThread = 200;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < perThread; ++i) {
                auto text = ProcessInfo::globallyUniqueString();
                std::lock_guard lock(mutex);
                seen.insert(std::move(text));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(seen.size(), 4u * perThread);
    // The generator returns a default UUID, whose text leads the smallest string, followed by a
    // dash and a part that differs between the 800 calls.
    EXPECT_EQ(seen.begin()->rfind("00000000-0000-0000-0000-000000000000-", 0), 0u);
}
