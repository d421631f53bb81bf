/*
 * Tests how the chat screen opens file rows. A tap either writes a local row's base64 content to a
 * copy kept for that message, or downloads a remote file from a LoopbackServer, and then presents
 * a PreviewController. The fixture fills the screen's conversation list, reloads the table and
 * taps through the screen's own row selection. It then reads back the preview, the toasts and the
 * stored copies. The cases cover one preview at a time; failed, cut, stalled and non-HTTP
 * downloads; a download that ends after the screen closed; and a copy left on disk from an earlier
 * row with the same id and name, which must not be shown for the new row.
 */
#include "ChatScreenFixture.h"
#include "platform/net/URLSession.h"
#include "ChatTestSupport.h"
#include "cells/ConversationCellFileNonLoginUser.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/PreviewController.h"
#include "support/LoopbackServer.h"
#include "support/ReadOnlyFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zorvane::testing {
namespace {

// Bounds the runUntil waits on real work. env.advance, used for the toasts, moves simulated time
// instead.
constexpr double wait = 10.0; // real seconds, for workers and sockets

// The smallest PDF that Poppler reads: one empty page.
std::string minimalPdf() {
    // Each object's byte offset is recorded before the object is appended, so the xref table
    // points at exactly where it starts.
    const std::string objects[] = {
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n",
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n",
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>\nendobj\n",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(pdf.size());
        pdf += object;
    }
    const auto xref = pdf.size();
    // Entry 0 heads the free list. "0 4" counts that entry plus the three objects, matching /Size
    // 4 in the trailer.
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (auto offset : offsets) {
        // Each entry is 20 bytes: ten digits, a space, five digits, a space, 'n', a space and a
        // newline. The 21st byte holds the NUL that snprintf writes.
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    // startxref must hold the offset where the xref table starts, which was taken before the table
    // was appended.
    pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Builds an agent's row (isFromWidget false) holding a single pdf file at `url`. The row's content
// and the file's documentName are both the given name.
ConversationsByUUID agentFile(std::int64_t id, std::string url, std::string documentName) {
    ConversationsByUUID row;
    row.id = id;
    row.type = "file";
    row.isFromWidget = false;
    row.isFailed = false;
    row.content = documentName;
    FileDataModel file;
    file.url = std::move(url);
    file.type = "pdf";
    file.documentName = std::move(documentName);
    row.files = std::vector<FileDataModel>{file};
    return row;
}

// Reads the whole file as raw bytes. A missing file gives an empty string, because the stream
// fails and yields nothing.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ChatRowsFilesTest : public ChatScreenTest {
  protected:
    void show(std::vector<ConversationsByUUID> rows) {
        screen->conversationArrayList.assign(std::move(rows));
        // The table is rebuilt so that later cellForRow calls show the new rows.
        screen->chatTableView.lock()->reloadData();
    }
    // Goes through the screen's didSelectRow, the same handler a real tap reaches.
    void tap(int row) { screen->didSelectRow(*screen->chatTableView.lock(), IndexPath(row, 0)); }
    std::shared_ptr<PreviewController> preview() {
        // Null when nothing is presented, or when what is presented is not a preview.
        return std::dynamic_pointer_cast<PreviewController>(screen->presentedViewController());
    }
    void closePreview() {
        // Dismisses without animation, then runs the loop until idle so the next tap finds no
        // preview on screen.
        screen->dismiss(false);
        env.runUntilIdle();
    }
    bool toastShows(const std::string& text) {
        std::vector<std::string> texts;
        // A toast counts as shown when any label in the window carries its text.
        collectLabelTexts(*window, texts);
        return std::ranges::find(texts, text) != texts.end();
    }
};

// Both rows have id 0 and the name "notes.pdf", so only their tempChatIds tell them apart. For a
// local file, the file url holds the content itself, base64 encoded.
TEST_F(ChatRowsFilesTest, AnOwnLocalFileOpensFromItsOwnContentAndEachMessageKeepsItsOwnCopy) {
    open();
    auto own = agentFile(0, Base64::encode(minimalPdf()), "notes.pdf");
    own.isFromWidget = true;
    own.tempChatId = "L1";
    own.files->front().isLocalFile = true;
    auto other = agentFile(0, Base64::encode(std::string("another file")), "notes.pdf");
    other.tempChatId = "L2";
    other.files->front().isLocalFile = true;
    show({own, other});

    tap(0);
    auto shown = preview();
    ASSERT_TRUE(shown);
    // The wait is in real time, because the preview loads the PDF before it reports its kind.
    ASSERT_TRUE(env.loop().runUntil([&] { return shown->currentItemKind() == PreviewController::ItemKind::pdf; }, wait));
    EXPECT_EQ(screen->previewItem->path(), screen->localCopyPath(own)->string());
    // Titled with the document's name, not its copy's.
    EXPECT_EQ(shown->titleLabel()->text(), "notes.pdf");
    // One preview at a time: a tap while it shows opens nothing else.
    tap(1);
    EXPECT_EQ(preview(), shown);
    closePreview();

    // With the first preview closed, the second row opens now.
    tap(1);
    ASSERT_TRUE(preview());
    // The two copies have different paths even though the id and name are the same, and each holds
    // its own row's bytes.
    EXPECT_NE(screen->localCopyPath(own), screen->localCopyPath(other));
    EXPECT_EQ(fileText(*screen->localCopyPath(other)), "another file");
    EXPECT_EQ(fileText(*screen->localCopyPath(own)), minimalPdf());
}

TEST_F(ChatRowsFilesTest, ADownloadShowsTheIndicatorStoresOnlyAGoodReplyAndOpensIt) {
    LoopbackServer server;
    server.script("/files/report.pdf", LoopbackServer::Scripted{.contentType = "application/pdf", .body = minimalPdf()});
    server.script("/files/missing.pdf", LoopbackServer::Scripted{.status = 404, .body = "<html>no</html>"});
    server.script("/files/cut.pdf",
                  LoopbackServer::Scripted{.behaviour = LoopbackServer::Scripted::Behaviour::truncate, .body = "%PDF"});
    // A server that stops sending: the stall rule (here 1 s below 1000 B/s) ends the download.
    server.script("/files/stalled.pdf", LoopbackServer::Scripted{.behaviour = LoopbackServer::Scripted::Behaviour::hold});
    // Shortened stall limits end the held request after about a second instead of waiting for the
    // defaults.
    URLSessionConfiguration quick;
    quick.limits.stallBytesPerSecond = 1000;
    quick.limits.stallSeconds = 1;
    URLSession::setSharedConfiguration(quick);
    open();
    // The rows are 0 good, 1 a 404, 2 cut short, 3 an ftp address and 4 stalled. Row 0's name
    // climbs out of the folder with "../", yet its copy must still land in the downloads folder
    // while the title shows the name unchanged.
    show({agentFile(1, server.url("/files/report.pdf"), "../../Kestrune.db"),
          agentFile(2, server.url("/files/missing.pdf"), "missing.pdf"),
          agentFile(3, server.url("/files/cut.pdf"), "cut.pdf"), agentFile(4, "ftp://example/x.pdf", "x.pdf"),
          agentFile(5, server.url("/files/stalled.pdf"), "stalled.pdf")});

    tap(0);
    auto cell = std::dynamic_pointer_cast<ConversationCellFileNonLoginUser>(
        screen->chatTableView.lock()->cellForRow(IndexPath(0, 0)));
    ASSERT_TRUE(cell);
    // The first tap marks the row as downloading and shows the cell's indicator before any reply
    // arrives.
    EXPECT_TRUE(screen->conversationArrayList[0].isDownloading.value_or(false));
    EXPECT_FALSE(cell->downloaduiView.lock()->isHidden());
    tap(0); // ignored while the download runs
    ASSERT_TRUE(env.loop().runUntil([&] { return preview() != nullptr; }, wait));
    EXPECT_FALSE(screen->conversationArrayList[0].isDownloading.value_or(true));
    const auto stored = *screen->localCopyPath(screen->conversationArrayList[0]);
    EXPECT_EQ(fileText(stored), minimalPdf());
    EXPECT_EQ(stored.parent_path(), *ownWidgetFolder(FileManager::defaultManager(), downloadsFolderName));
    ASSERT_TRUE(env.loop().runUntil([&] { return preview()->currentItemKind() == PreviewController::ItemKind::pdf; }, wait));
    EXPECT_EQ(preview()->titleLabel()->text(), "../../Kestrune.db");
    // The second tap, made during the download, sent no second request.
    EXPECT_EQ(std::ranges::count_if(server.requests(), [](const auto& r) { return r.target == "/files/report.pdf"; }),
              1);
    closePreview();

    // Rows 1, 2 and 4 are the 404, the cut reply and the stall. Each must end its download with a
    // toast, no file on disk and no preview.
    for (int row : {1, 2, 4}) {
        SCOPED_TRACE(row);
        tap(row);
        ASSERT_TRUE(env.loop().runUntil(
            [&] { return !screen->conversationArrayList[row].isDownloading.value_or(false); }, wait));
        EXPECT_TRUE(toastShows("The file could not be downloaded."));
        EXPECT_FALSE(std::filesystem::exists(*screen->localCopyPath(screen->conversationArrayList[row])));
        EXPECT_FALSE(preview());
        env.advance(10); // the toast goes
    }
    // Row 3's ftp address never starts a download, so the flag stays unset.
    tap(3); // only http and https are fetched
    EXPECT_FALSE(screen->conversationArrayList[3].isDownloading.value_or(false));
    // Puts back the default configuration so that later tests are not held to the one-second stall
    // rule.
    URLSession::setSharedConfiguration({});
}

TEST_F(ChatRowsFilesTest, ADownloadEndingAfterTheScreenClosedOpensNothing) {
    LoopbackServer server;
    server.script("/files/", LoopbackServer::Scripted{.contentType = "application/pdf", .body = minimalPdf()});
    open();
    show({agentFile(1, server.url("/files/late.pdf"), "late.pdf")});
    tap(0);
    // The screen closes right after the tap, so the reply arrives with nothing to present on. The
    // wait still requires the downloading flag to clear.
    screen->close();
    ASSERT_TRUE(env.loop().runUntil(
        [&] { return !screen->conversationArrayList[0].isDownloading.value_or(false); }, wait));
    EXPECT_FALSE(preview());
}

// The two choices that name each case of the kept-download test.
struct KeptDownloadCase {
    const char* name;
    // The row is another customer's, Ayla having logged out while her copy could not be removed, rather than
    // Ayla's own.
    bool anotherCustomer;
    // The row's document comes from the address Ayla's came from (a server that starts over, ids and names),
    // rather than from another server.
    bool sameAddress;
};

// Lets GoogleTest print a case by its name in failure messages instead of as raw bytes.
void PrintTo(const KeptDownloadCase& c, std::ostream* out) {
    *out << c.name;
}

class ChatRowsKeptDownloadTest : public ChatRowsFilesTest,
                                 public ::testing::WithParamInterface<KeptDownloadCase> {};

// Ayla opens the document of message 7. A server whose ids start over, or another organisation's, then sends a
// document of the same id and name: to the next customer, after Ayla's log-out that the disk kept her copy
// through, or to Ayla herself from another server. A tap on that row downloads the row's own file and shows
// its bytes, never the copy kept of the first.
TEST_P(ChatRowsKeptDownloadTest, ARowShowsOnlyItsOwnDownloadForThisCustomer) {
    const auto& c = GetParam();
    const std::string firstBytes = minimalPdf() + "% the first statement\n";
    const std::string secondBytes = minimalPdf() + "% the second statement\n";
    LoopbackServer first;
    LoopbackServer other;
    // With sameAddress, the second serving goes through the first server, scripted again, so the
    // two rows' URLs are identical.
    auto& second = c.sameAddress ? first : other;
    const auto serve = [](LoopbackServer& server, const std::string& bytes) {
        server.script("/files/statement.pdf",
                      LoopbackServer::Scripted{.contentType = "application/pdf", .body = bytes});
    };
    // Gives the previewed file's bytes, or a marker when no preview appears in time, so a failure
    // shows what was actually opened.
    const auto opened = [&] {
        return env.loop().runUntil([&] { return preview() != nullptr; }, wait) && screen->previewItem
                   ? fileText(screen->previewItem->path())
                   : std::string("<nothing shown>");
    };
    serve(first, firstBytes);
    open();
    show({agentFile(7, first.url("/files/statement.pdf"), "statement.pdf")});
    tap(0);
    ASSERT_EQ(opened(), firstBytes);
    // The first copy's path, which the second row must not be served from.
    const std::filesystem::path kept = screen->previewItem->path();
    closePreview();
    screen->close();

    std::optional<ReadOnlyFolder> refusing;
    if (c.anotherCustomer) {
        // The copy cannot go, until the test ends.
        refusing.emplace(kept, ReadOnlyFolder::Alone{});
        ASSERT_TRUE(refusing->made());
        // Logging out would normally clear the copy, but the read-only folder keeps it. A new
        // customer is then saved, so the second open runs as someone else.
        CustomUserDefaultChat::sheard().logOutChatUser();
        ASSERT_TRUE(std::filesystem::exists(kept)) << "the disk let go of Ayla's copy";
        auto& settings = CustomUserDefaultChat::sheard();
        settings.saveCustomerName("Omar");
        settings.saveCustomerEmail("omar@example.com");
        settings.saveConversationUuID("CONV");
    }
    serve(second, secondBytes);
    // Only the requests made by the second tap are counted. With the same address, the first tap's
    // request is already on this server's count.
    const auto requestsBefore = second.requestCount();
    open();
    show({agentFile(7, second.url("/files/statement.pdf"), "statement.pdf")});
    tap(0);
    EXPECT_EQ(opened(), secondBytes) << "shown other than the row's own download";
    // Exactly one new request: the row was downloaded again, not served from the kept copy.
    EXPECT_EQ(second.requestCount() - requestsBefore, 1u);
}

// Three cases; the lambda makes each case's name the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChatRowsKeptDownloadTest,
    ::testing::Values(KeptDownloadCase{"AnotherCustomerFromAnotherServer", true, false},
                      KeptDownloadCase{"AnotherCustomerFromTheSameAddress", true, true},
                      KeptDownloadCase{"TheSameCustomerFromAnotherServer", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zorvane::testing
