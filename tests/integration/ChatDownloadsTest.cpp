// Files and voice messages of the chat screen fetched from the local chat server (in this process, on a free
// loopback port, files put on it as uploads are), and the replies it never gives from a loopback server.

#include "chat/ChatScreenFixture.h"

#include "ChatServer.h"

#include "cells/AudioPlayerNoLoginUserTVCell.h"
#include "cells/MessageCellTexts.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/AudioFileWriter.h"
#include "platform/media/GeneratedPDF.h"
#include "platform/media/PDFDocument.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/PDFView.h"
#include "platform/ui/PreviewController.h"
#include "support/LoopbackServer.h"
#include "support/ScratchDirectory.h"
#include "widget/Kestrune.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace zorvane::testing {
namespace {

namespace http = boost::beast::http;

constexpr double wait = 10.0; // real seconds, for workers and sockets

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

ConversationsByUUID agentFile(std::int64_t id, std::string url, std::string type, std::string documentName) {
    ConversationsByUUID row;
    row.id = id;
    row.type = "file";
    row.timestamp = "2024-03-05T14:07:09";
    row.isFromWidget = false;
    row.content = documentName;
    row.files = std::vector<FileDataModel>{
        {.url = std::move(url), .type = std::move(type), .documentName = std::move(documentName)}};
    return row;
}

class ChatDownloadsTest : public ChatScreenTest {
  protected:
    void SetUp() override {
        ChatScreenTest::SetUp();
        // What a proxy's login or error page looks like: "200" with a web page instead of the file.
        server.router().add(http::verb::get, "/pages/report.pdf", chatserver::Router::Access::open,
                            [](const chatserver::HttpRequest& request, const chatserver::RequestTarget&) {
                                chatserver::HttpResponse response{http::status::ok, request.version()};
                                response.set(http::field::content_type, "text/html; charset=utf-8");
                                response.body() = "<html><body>Please sign in</body></html>";
                                response.prepare_payload();
                                return response;
                            });
        const auto bound = server.start(0);
        ASSERT_TRUE(bound.ok()) << bound.error().description();
    }
    void TearDown() override {
        ChatScreenTest::TearDown();
        server.stop();
    }

    // Puts a file on the server as an upload does; its address there.
    std::string upload(std::vector<std::uint8_t> bytes, std::string contentType, std::string name) {
        auto stored = server.state().storeFiles({{std::move(bytes), std::move(contentType), std::move(name)}});
        EXPECT_TRUE(stored.ok() && stored->size() == 1);
        return stored.ok() ? server.state().fileUrl(stored->front().storedName) : std::string();
    }

    void show(std::vector<ConversationsByUUID> rows) {
        screen->conversationArrayList.assign(std::move(rows));
        screen->chatTableView.lock()->reloadData();
    }
    std::shared_ptr<PreviewController> preview() {
        return std::dynamic_pointer_cast<PreviewController>(screen->presentedViewController());
    }

    chatserver::ChatServer server;
};

// A document whose copy cannot be kept (its folder is unusable, as a full disk leaves it) is said failed, never
// shown as opened; once the folder is usable again the same tap keeps and opens it.
TEST_F(ChatDownloadsTest, ADocumentThatCannotBeKeptIsSaidFailedAndOpensOnceThereIsRoom) {
    const Bytes pdf = generatedPDF({{}});
    const std::vector<std::uint8_t> pdfBytes(pdf.begin(), pdf.end());
    open();
    show({agentFile(7, upload(pdfBytes, "application/pdf", "report.pdf"), "pdf", "report.pdf")});
    const auto local = *screen->localCopyPath(screen->conversationArrayList[0]);
    std::filesystem::remove_all(local.parent_path());
    std::filesystem::create_directories(local.parent_path().parent_path());
    std::ofstream(local.parent_path()) << "a file where the folder goes";
    const auto tap = [&] {
        screen->didSelectRow(*screen->chatTableView.lock(), IndexPath(0, 0));
        ASSERT_TRUE(env.loop().runUntil(
            [&] { return !screen->conversationArrayList[0].isDownloading.value_or(false); }, wait));
    };
    tap();
    EXPECT_TRUE(windowShows("The file could not be downloaded."));
    EXPECT_TRUE(env.logContains("The download failed: the file could not be stored"));
    EXPECT_FALSE(env.logContains("File download successfully"));
    EXPECT_FALSE(preview());
    env.advance(10); // the toast goes

    std::filesystem::remove(local.parent_path());
    tap();
    EXPECT_EQ(fileBytes(local), pdfBytes);
    EXPECT_TRUE(preview());
}

TEST_F(ChatDownloadsTest, OnlyTheFileItselfIsStoredAndOpensAndEveryOtherReplyTellsTheCustomer) {
    const Bytes pdf = generatedPDF({{}, {.width = 300, .height = 400}});
    const std::vector<std::uint8_t> pdfBytes(pdf.begin(), pdf.end());
    LoopbackServer loopback; // for a reply the chat server never gives
    loopback.script("/files/cut.pdf",
                    LoopbackServer::Scripted{.behaviour = LoopbackServer::Scripted::Behaviour::truncate,
                                             .contentType = "application/pdf",
                                             .body = std::string(pdf.begin(), pdf.begin() + 20)});
    struct Case {
        const char* what;
        std::function<std::string()> url;
        std::string documentName;
        bool opens;
        // The console line beside "File now download" naming why.
        std::string cause = {};
    };
    const std::vector<Case> cases{
        {"a good file", [&] { return upload(pdfBytes, "application/pdf", "report.pdf"); }, "report.pdf", true},
        {"a hostile name", [&] { return upload(pdfBytes, "application/pdf", "../../Kestrune.db"); },
         "../../Kestrune.db", true},
        {"a hostile name with separators", [&] { return upload(pdfBytes, "application/pdf", "a/../../b.pdf"); },
         "a/../../b.pdf", true},
        {"no such file (404)", [&] { return server.state().fileUrl("missing.pdf"); }, "missing.pdf", false,
         "The download failed: the server answered with status 404"},
        {"a web page with 200", [&] { return server.baseUrl() + "pages/report.pdf"; }, "report.pdf", false,
         "The download failed: the server answered with a web page"},
        {"a truncated reply", [&] { return loopback.url("/files/cut.pdf"); }, "cut.pdf", false,
         "The download failed: "},
    };
    // A stored message, to see that no name reaches the store's own file.
    auto kept = agentFile(1, "https://example.invalid/kept.pdf", "pdf", "kept.pdf");
    kept.conversationUid = "CONV";
    store->saveChatIntoData(true, 1, kept);
    open();
    std::int64_t id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show({agentFile(++id, c.url(), "pdf", c.documentName)});
        const auto local = *screen->localCopyPath(screen->conversationArrayList[0]);
        screen->didSelectRow(*screen->chatTableView.lock(), IndexPath(0, 0));
        EXPECT_TRUE(screen->conversationArrayList[0].isDownloading.value_or(false));
        ASSERT_TRUE(env.loop().runUntil(
            [&] { return !screen->conversationArrayList[0].isDownloading.value_or(false); }, wait));
        // Whatever the name said, the copy is a plain file in the customer's files folder of the documents
        // directory.
        EXPECT_EQ(local.parent_path(), *ownWidgetFolder(FileManager::defaultManager(), downloadsFolderName));
        // A host is told why the download failed, as the console line says it.
        const auto failure = screen->downloadFailure(messageKey(screen->conversationArrayList[0]));
        EXPECT_EQ(failure.has_value(), !c.opens);
        if (failure) EXPECT_TRUE(("The download failed: " + *failure).starts_with(c.cause)) << *failure;
        if (!c.opens) {
            EXPECT_TRUE(windowShows("The file could not be downloaded."));
            // The caller's text stands as it was, with the cause beside it, and no address or name.
            EXPECT_EQ(env.logLinesEqualTo("File now download"), 1u);
            EXPECT_TRUE(env.logContains(c.cause));
            EXPECT_FALSE(env.logContains(c.url().substr(c.url().find("//") + 2)));
            env.log().clear();
            EXPECT_FALSE(std::filesystem::exists(local));
            EXPECT_FALSE(preview());
            env.advance(10); // the toast goes
            continue;
        }
        EXPECT_EQ(fileBytes(local), pdfBytes);
        auto shown = preview();
        ASSERT_TRUE(shown);
        ASSERT_TRUE(env.loop().runUntil(
            [&] { return shown->currentItemKind() != PreviewController::ItemKind::loading; }, wait));
        ASSERT_EQ(shown->currentItemKind(), PreviewController::ItemKind::pdf);
        EXPECT_EQ(shown->pdfView()->document()->pageCount(), 2);
        screen->dismiss(false);
        env.runUntilIdle();
    }
    const auto stored = store->getAllConversation("CONV");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().content, "kept.pdf");
}

// A name of 5,000 characters (two bytes each) is saved under one of at most 255 bytes that keeps its
// extension and stays apart from a name alike up to the cut; before, the move failed with ENAMETOOLONG.
TEST_F(ChatDownloadsTest, AFileWithAFiveThousandCharacterNameIsSavedUnderAShortenedNameAndOpens) {
    const Bytes pdf = generatedPDF({{.width = 300, .height = 400}});
    const std::vector<std::uint8_t> pdfBytes(pdf.begin(), pdf.end());
    std::string longName;
    for (int i = 0; i < 5000; ++i) longName += "\xc3\xa9"; // é
    const std::string names[] = {longName + ".pdf", longName + "x.pdf"};
    open();
    std::set<std::filesystem::path> saved;
    std::int64_t id = 200;
    for (const auto& name : names) {
        show({agentFile(++id, upload(pdfBytes, "application/pdf", name), "pdf", name)});
        const auto local = *screen->localCopyPath(screen->conversationArrayList[0]);
        const std::string leaf = local.filename().string();
        EXPECT_LE(leaf.size(), 255u);
        EXPECT_TRUE(leaf.ends_with(".pdf")) << leaf;
        // What is left of the name, after the message's id and address.
        const auto start = leaf.find(longName.substr(0, 2));
        const std::string stem = leaf.substr(start, leaf.find('~') - start);
        EXPECT_TRUE(longName.starts_with(stem)) << "cut inside a character";
        screen->didSelectRow(*screen->chatTableView.lock(), IndexPath(0, 0));
        ASSERT_TRUE(env.loop().runUntil(
            [&] { return !screen->conversationArrayList[0].isDownloading.value_or(false); }, wait));
        EXPECT_EQ(fileBytes(local), pdfBytes);
        ASSERT_TRUE(preview());
        EXPECT_EQ(preview()->dataSource()->previewItemTitle(*preview(), 0), name);
        saved.insert(local);
        screen->dismiss(false);
        env.runUntilIdle();
    }
    EXPECT_EQ(saved.size(), 2u);
    EXPECT_FALSE(env.logContains("File now download"));
}

// A download on its way lands in the widget's own transfers folder, never the system's temporary folder;
// log-out removes it, and the download ends as a failure with nothing left behind.
TEST_F(ChatDownloadsTest, ADownloadOnItsWayIsInsideTheWidgetsFoldersAndLogOutRemovesIt) {
    const Bytes pdf = generatedPDF({{.width = 300, .height = 400}});
    const auto url = upload(std::vector<std::uint8_t>(pdf.begin(), pdf.end()), "application/pdf", "held.pdf");
    open();
    show({agentFile(301, url, "pdf", "held.pdf")});
    server.router().holdRepliesOf("/files/");
    const auto transfers = *ownWidgetFolder(FileManager::defaultManager(), transfersFolderName);
    const std::string ours = "zorvane-download-" + std::to_string(::getpid()) + "-";
    auto inFolder = [&](const std::filesystem::path& folder) {
        std::vector<std::string> found;
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->path().filename().string().starts_with(ours)) found.push_back(it->path().filename().string());
        return found;
    };
    const auto systemBefore = inFolder(std::filesystem::temp_directory_path());
    screen->didSelectRow(*screen->chatTableView.lock(), IndexPath(0, 0));
    ASSERT_TRUE(env.loop().runUntil([&] { return inFolder(transfers).size() == 1; }, wait));
    EXPECT_EQ(inFolder(std::filesystem::temp_directory_path()), systemBefore);

    CustomUserDefaultChat::sheard().logOutChatUser();
    EXPECT_FALSE(std::filesystem::exists(env.documents() / "Transfers"));
    // The log-out cancelled the download: it ends without its reply.
    ASSERT_TRUE(env.loop().runUntil(
        [&] { return !screen->conversationArrayList[0].isDownloading.value_or(false); }, wait));
    (void)server.router().releaseRepliesOf("/files/");
    EXPECT_TRUE(inFolder(transfers).empty());
    EXPECT_FALSE(std::filesystem::exists(*screen->localCopyPath(screen->conversationArrayList[0])));
}

// A screen whose customer has logged out stays shown, but a tap on a file row fetches, writes and shows
// nothing: neither a file on the server nor one picked on this device whose content travels with its message.
TEST_F(ChatDownloadsTest, ATapOnAFileRowOfALoggedOutScreenFetchesWritesAndShowsNothing) {
    const Bytes pdf = generatedPDF({{.width = 300, .height = 400}});
    const std::vector<std::uint8_t> pdfBytes(pdf.begin(), pdf.end());
    open();
    auto picked = agentFile(402, Base64::encode(pdfBytes), "pdf", "picked.pdf");
    picked.files->front().isLocalFile = true;
    show({agentFile(401, upload(pdfBytes, "application/pdf", "served.pdf"), "pdf", "served.pdf"), picked});
    const auto requests = [&] {
        std::size_t count = 0;
        for (const auto& [path, answered] : server.router().requestCounts())
            count += answered;
        return count;
    };
    const auto before = requests();
    CustomUserDefaultChat::sheard().logOutChatUser();
    ASSERT_TRUE(screen->isClosed());
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        screen->didSelectRow(*screen->chatTableView.lock(), IndexPath(row, 0));
        EXPECT_FALSE(
            screen->conversationArrayList[static_cast<std::size_t>(row)].isDownloading.value_or(false));
        env.loop().runUntil([] { return false; }, 0.2); // a loopback round trip, had anything gone out
        env.runUntilIdle();
        EXPECT_FALSE(preview());
        EXPECT_FALSE(std::filesystem::exists(
            *screen->localCopyPath(screen->conversationArrayList[static_cast<std::size_t>(row)])));
    }
    EXPECT_EQ(requests(), before);
}

// What downloads of a process killed mid-way left goes at start-up; a running process's files stay.
TEST_F(ChatDownloadsTest, StartUpRemovesTheTransfersOfProcessesNoLongerRunning) {
    const auto transfers = *ownWidgetFolder(FileManager::defaultManager(), transfersFolderName);
    std::filesystem::create_directories(transfers);
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const auto deadFile = transfers / ("zorvane-download-" + std::to_string(gone) + "-a1B2c3");
    const auto ownFile = transfers / ("zorvane-download-" + std::to_string(::getpid()) + "-d4E5f6");
    const auto parentFile = transfers / ("zorvane-download-" + std::to_string(::getppid()) + "-g7H8i9");
    for (const auto& file : {deadFile, ownFile, parentFile}) std::ofstream(file) << "partial";
    Kestrune::shared().appDidFinishLaunching();
    EXPECT_FALSE(std::filesystem::exists(deadFile));
    EXPECT_TRUE(std::filesystem::exists(ownFile));
    EXPECT_TRUE(std::filesystem::exists(parentFile));
}

TEST_F(ChatDownloadsTest, AVoiceMessageFromTheServerDownloadsAndPlaysOnTheClock) {
    ScratchDirectory scratch;
    ASSERT_TRUE(writeToneFile(scratch / "tone.m4a", 2.0, {.format = AudioFileWriter::Format::aacM4A}));
    const auto url = upload(fileBytes(scratch / "tone.m4a"), "audio/mp4", "voice.m4a");
    open();
    show({agentFile(1, url, "audio/mp4", "voice.m4a")});
    auto cell = std::dynamic_pointer_cast<AudioPlayerNoLoginUserTVCell>(
        screen->chatTableView.lock()->cellForRow(IndexPath(0, 0)));
    ASSERT_TRUE(cell);

    cell->buttonPlay.lock()->simulateTap();
    EXPECT_EQ(screen->currentlyPlayingCell.lock(), cell);
    // Playing starts at once; the clock moves the item only once a worker has read it.
    ASSERT_TRUE(env.loop().runUntil(
        [&] {
            return cell->player() && cell->player()->rate() > 0 && cell->playerItem() &&
                   cell->playerItem()->status() == PlayerItem::Status::readyToPlay;
        },
        wait));
    EXPECT_EQ(fileBytes(cell->localFileURL()->path()), fileBytes(scratch / "tone.m4a"));
    env.advance(1.05);
    EXPECT_EQ(cell->currentTimeLabel.lock()->text(), "00:01");
    env.advance(2);
    EXPECT_EQ(cell->player()->rate(), 0);
    EXPECT_EQ(cell->currentTimeLabel.lock()->text(), "00:00");
}

} // namespace
} // namespace zorvane::testing
