// The widget in a host process that attaches documents, or records voice messages, through the chat screen and
// is killed (SIGKILL) at seeded moments while it picks or records, uploads and sends them, and started again on
// the same server and files each time; every start resends, through the drawn cells, the rows shown failed, and a
// send the widget accepted before a kill and no longer holds fails the test. In the end the server holds each
// document's or recording's file message once, with its bytes, and the widget's store and screen show each once
// with the server's id: nothing queued, failed or still sending. See CrashHarness.h for how the kills are placed
// and repeated.

#include "crash/CrashDocuments.h"
#include "crash/CrashHarness.h"
#include "support/StoredFileBytes.h"

#include <algorithm>
#include <map>

namespace zorvane::testing {
namespace {

constexpr int documentCount = 12;

// The number of one of the host's documents, by its name; none for any other name.
std::optional<int> documentOf(const std::string& name) {
    for (int n = 1; n <= documentCount; ++n)
        if (name == crashdocuments::nameOf(n)) return n;
    return std::nullopt;
}

class UploadCrashTest : public HostCrashTest {
  protected:
    void SetUp() override {
        chatserver::ServerConfig config;
        // An upload that reached the server before a kill stays stored beside the one sent again later: room
        // for all of them, so that the server never forgets a delivered document's file.
        config.maxStoredFileBytes = 512u * 1024 * 1024;
        config.maxStoredFileBytesPerCustomer = 512u * 1024 * 1024;
        startServer(config);
    }

    static constexpr KillSchedule schedule{.kills = 10,
                                           .longestRunBeforeKill = 14,
                                           // up to the next line: row writes and uploads take most of a
                                           // second, the file message's acknowledgement milliseconds
                                           .longestLandingMicroseconds = 1200000,
                                           .shortestLandingMicroseconds = 200,
                                           .maxRuns = 16,
                                           .lineLimit = std::chrono::seconds(40),
                                           // Quiet, the runs take half a minute; the sanitizers' run of every
                                           // test at once makes them several times as long.
                                           .totalLimit = std::chrono::seconds(300)};
};

TEST_F(UploadCrashTest, DocumentsAttachedThroughSeededKillsAreDeliveredOnceWithTheirContentEverywhere) {
    auto arguments = hostArguments(UPLOAD_CRASH_HOST_PATH);
    arguments.insert(arguments.end(), {"--count", std::to_string(documentCount), "--files", scratch.file("host-files")});
    std::vector<std::string> screenRows; // "ID STATE NAME" as the last run printed them
    ASSERT_NO_FATAL_FAILURE(runThroughKills(arguments, schedule, runSeed(20261214), screenRows));

    // The server: each document's file message once, carrying the document's bytes.
    const auto customer = server->state().findByEmail(crashCustomerEmail);
    ASSERT_TRUE(customer);
    std::map<int, int> serverCounts;
    std::map<int, std::int64_t> serverIds;
    for (const auto& message : server->state().messagesAfter(customer->conversationUid, 0)) {
        const auto name = message.content.value_or("");
        const auto n = documentOf(name);
        ASSERT_TRUE(n) << "unexpected message on the server: " << name;
        ++serverCounts[*n];
        serverIds[*n] = message.id;
        EXPECT_EQ(message.type, "file") << name;
        ASSERT_TRUE(message.files && message.files->size() == 1) << name << " carries no single file";
        const auto file = storedFileBytes(server->state(), message.files->front().documentName.value_or(""));
        ASSERT_TRUE(file) << name << ": the server has no file under its message's name";
        const auto expected = crashdocuments::contentOf(*n);
        EXPECT_TRUE(*file == expected)
            << name << ": the server's file differs from the document (" << file->size() << " bytes, expected "
            << expected.size() << ")";
    }
    for (int n = 1; n <= documentCount; ++n) EXPECT_EQ(serverCounts[n], 1) << "server, " << crashdocuments::nameOf(n);

    // The screen of the last run: each document once, delivered, with the server's id.
    std::vector<std::string> expectedRows;
    for (int n = 1; n <= documentCount; ++n)
        expectedRows.push_back(std::to_string(serverIds[n]) + " sent " + crashdocuments::nameOf(n));
    std::sort(screenRows.begin(), screenRows.end());
    std::sort(expectedRows.begin(), expectedRows.end());
    EXPECT_EQ(screenRows, expectedRows);

    // The store: one row per document with the server's id, none failed, nothing queued or under way.
    const auto stored = readStore((documents / "Kestrune.db").string());
    ASSERT_TRUE(stored.error.empty()) << stored.error;
    std::map<int, int> storedCounts;
    for (const auto& row : stored.rows) {
        const auto n = documentOf(row.content);
        ASSERT_TRUE(n) << "unexpected row in the store: " << row.content;
        ++storedCounts[*n];
        EXPECT_EQ(row.id, serverIds[*n]) << "store, " << row.content;
        EXPECT_FALSE(row.failed) << "store, " << row.content;
    }
    for (int n = 1; n <= documentCount; ++n) EXPECT_EQ(storedCounts[n], 1) << "store, " << crashdocuments::nameOf(n);
    EXPECT_EQ(stored.queued, 0);
    EXPECT_EQ(stored.uploadsInFlight, 0);
}

TEST_F(UploadCrashTest, VoiceMessagesRecordedThroughSeededKillsAreDeliveredOnceWithTheirRecordingEverywhere) {
    constexpr int voiceCount = 4;
    static constexpr KillSchedule voiceSchedule{.kills = 6,
                                                .longestRunBeforeKill = 8,
                                                // a recording's read, row and upload take milliseconds
                                                .longestLandingMicroseconds = 400000,
                                                .shortestLandingMicroseconds = 100,
                                                .maxRuns = 10,
                                                .lineLimit = std::chrono::seconds(40),
                                                .totalLimit = std::chrono::seconds(150)};
    auto arguments = hostArguments(UPLOAD_CRASH_HOST_PATH);
    arguments.insert(arguments.end(), {"--count", std::to_string(voiceCount), "--files", scratch.file("host-files"),
                                       "--kind", "voice"});
    std::vector<std::string> screenRows;
    ASSERT_NO_FATAL_FAILURE(runThroughKills(arguments, voiceSchedule, runSeed(20261213), screenRows));

    // The server: each recording's message once, with a file that holds it.
    const auto customer = server->state().findByEmail(crashCustomerEmail);
    ASSERT_TRUE(customer);
    std::map<std::string, int> serverCounts;
    std::map<std::string, std::int64_t> serverIds;
    for (const auto& message : server->state().messagesAfter(customer->conversationUid, 0)) {
        const auto name = message.content.value_or("");
        ++serverCounts[name];
        serverIds[name] = message.id;
        EXPECT_TRUE(name.starts_with("recording_")) << "unexpected message on the server: " << name;
        ASSERT_TRUE(message.files && message.files->size() == 1) << name << " carries no single file";
        const auto file = server->state().file(message.files->front().documentName.value_or(""));
        ASSERT_TRUE(file) << name << ": the server has no file under its message's name";
        EXPECT_GT(file->length, 0u) << name;
    }
    EXPECT_EQ(serverCounts.size(), static_cast<std::size_t>(voiceCount));
    for (const auto& [name, count] : serverCounts) EXPECT_EQ(count, 1) << "server, " << name;

    // The screen of the last run and the store: each recording once, delivered, with the server's id.
    std::vector<std::string> expectedRows;
    for (const auto& [name, id] : serverIds) expectedRows.push_back(std::to_string(id) + " sent " + name);
    std::sort(screenRows.begin(), screenRows.end());
    EXPECT_EQ(screenRows, expectedRows);
    const auto stored = readStore((documents / "Kestrune.db").string());
    ASSERT_TRUE(stored.error.empty()) << stored.error;
    std::map<std::string, int> storedCounts;
    for (const auto& row : stored.rows) {
        ++storedCounts[row.content];
        EXPECT_EQ(row.id, serverIds[row.content]) << "store, " << row.content;
        EXPECT_FALSE(row.failed) << "store, " << row.content;
    }
    EXPECT_EQ(storedCounts.size(), static_cast<std::size_t>(voiceCount));
    for (const auto& [name, count] : storedCounts) EXPECT_EQ(count, 1) << "store, " << name;
    EXPECT_EQ(stored.queued, 0);
    EXPECT_EQ(stored.uploadsInFlight, 0);
}

} // namespace
} // namespace zorvane::testing
