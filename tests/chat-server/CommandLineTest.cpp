/*
 * Tests CommandLine in two ways: that its usage text names each option along with its bracketed
 * default, and that parse either takes an argument list or refuses it. A taken case is checked by
 * a predicate on the parsed CommandLine. A refused case is checked by comparing the exact text of
 * its error description.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

namespace zorvane::chatserver::test {
namespace {

TEST(CommandLineTest, TheUsageNamesEveryOptionWithItsDefault) {
    const auto usage = CommandLine::usage();
    // Each fragment is only searched for as a substring, so a default such as "[5003]" is found
    // anywhere in the text, not tied to its option. The first parse case checks that port 5003
    // separately.
    for (const char* text : {"--port N", "[5003]", "--port 0 takes a free one", "--host ADDRESS", "[127.0.0.1]",
                             "--data DIR", "--control", "--no-agent", "--always-open", "--no-topics", "--hub-too-big-close", "--help",
                             "--max-http-connections ", "--max-hub-connections-per-token", "--token-lifetime-ms",
                             "--max-stored-files", "--body-limit", "[86400000]", "--min-body-rate", "[16384]",
                             "--reclaim-idle-hub-after-ms", "[600000]", "--max-stored-files-per-customer",
                             "--max-stored-file-bytes-unbound", "--max-stored-files-unbound", "[4294967296]",
                             "--max-hub-message-bytes", "[1048576]", "--refused-hub-message-grace-ms",
                             "[3000]"}) {
        // On a miss, the message shows both the missing fragment and the whole usage text.
        EXPECT_NE(usage.find(text), std::string::npos) << text << " in\n" << usage;
    }
    // The limits are options, spelt as the README spells them.
    EXPECT_NE(usage.find("[--no-topics] [--hub-too-big-close] [--LIMIT VALUE ...]\n"), std::string::npos) << usage;
}

TEST(CommandLineTest, ArgumentsAreTakenOrRefusedByName) {
    struct Case {
        std::vector<std::string_view> arguments;
        // Empty when taken; else what the refusal says.
        std::string refusal;
        // Refusal cases leave this empty; the loop continues before calling it, since calling an
        // empty std::function would throw.
        std::function<bool(const CommandLine&)> holds = {};
    };
    // Port 0 is taken but 70000 and -1 are refused, so port 0 lies inside the accepted range. "-x"
    // after a valid "--port 5004" is still refused, so every argument is checked. "-h" sets help,
    // as the usage's "--help" does.
    const Case cases[] = {
        {{}, "", [](const CommandLine& l) { return l.port == 5003 && !l.help && l.config.agentEnabled; }},
        {{"--port", "0"}, "", [](const CommandLine& l) { return l.port == 0; }},
        {{"--control", "--no-agent", "--data", "some dir"}, "",
         [](const CommandLine& l) {
             return l.config.controlEnabled && !l.config.agentEnabled && l.config.dataDirectory == "some dir";
         }},
        {{"--max-tokens", "7", "--idle-timeout-ms", "250"}, "",
         [](const CommandLine& l) {
             return l.config.maxTokens == 7 && l.config.idleTimeout == std::chrono::milliseconds(250);
         }},
        {{"--min-body-rate", "0", "--reclaim-idle-hub-after-ms", "90", "--max-stored-files-unbound", "3",
          "--max-stored-file-bytes-per-customer", "4096"},
         "",
         [](const CommandLine& l) {
             return l.config.minBodyRate == 0 && l.config.reclaimIdleHubAfter == std::chrono::milliseconds(90) &&
                    l.config.maxStoredFilesUnbound == 3 && l.config.maxStoredFileBytesPerCustomer == 4096;
         }},
        {{"--max-hub-queued-bytes", "65536"}, "", [](const CommandLine& l) { return l.config.hubMaxQueuedBytes == 65536; }},
        {{"--max-hub-message-bytes", "32768", "--refused-hub-message-grace-ms", "250"}, "",
         [](const CommandLine& l) {
             return l.config.hubMaxMessageBytes == 32768 &&
                    l.config.hubRefusedMessageGrace == std::chrono::milliseconds(250);
         }},
        {{"--no-topics", "-h"}, "", [](const CommandLine& l) { return l.help && l.seed.topics.empty(); }},
        {{}, "", [](const CommandLine& l) { return !l.config.hubRefusesWithTooBigClose; }},
        {{"--hub-too-big-close"}, "", [](const CommandLine& l) { return l.config.hubRefusesWithTooBigClose; }},
        {{"--bogus"}, "unknown option --bogus"},
        {{"--port", "5004", "-x"}, "unknown option -x"},
        {{"--port"}, "--port needs a value"},
        {{"--port", "70000"}, "bad port 70000"},
        {{"--port", "-1"}, "bad port -1"},
        {{"--max-tokens", "many"}, "bad value many for --max-tokens"},
    };
    for (const auto& c : cases) {
        std::string shown;
        // Each argument gets a trailing space, so the trace names the failing case; the empty list
        // shows an empty label.
        for (const auto& argument : c.arguments) shown += std::string(argument) + " ";
        SCOPED_TRACE(shown);
        const auto line = CommandLine::parse(c.arguments);
        if (!c.refusal.empty()) {
            // A failed ASSERT ends the whole test, so the cases after it are not run.
            ASSERT_FALSE(line.ok());
            EXPECT_EQ(line.error().description(), c.refusal);
            continue;
        }
        // On an unexpected refusal its description is printed, and the ASSERT keeps a failed
        // result from being dereferenced below.
        ASSERT_TRUE(line.ok()) << line.error().description();
        EXPECT_TRUE(c.holds(*line));
    }
}

} // namespace
} // namespace zorvane::chatserver::test
