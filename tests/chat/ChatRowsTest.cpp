/*
 * Tests how chat rows are built and how the screen's cells behave. chooseRow maps a message's
 * type, its side and its first file's type to a RowKind and a DocumentKind. messageKey and
 * indexOfMessageKey find a message again after the list has shifted. The ChatRowsTest fixture
 * fills the screen and checks that each kind of row gets its cell, filled and flipped upright. It
 * also checks that resend and voice playback act on the message a cell was built for, even after
 * newer rows are inserted at the top or the table reloads. ChatVoiceRowsTest stores voice messages
 * and writes tone files for them on disk before the screen opens.
 */
#include "ChatScreenFixture.h"
#include "ChatTestSupport.h"
#include "cells/CellTestSupport.h"
#include "cells/AudioPlayerNoLoginUserTVCell.h"
#include "cells/AudioPlayerTVCell.h"
#include "cells/ConversationCellFIleForLoginUser.h"
#include "cells/ConversationCellFileNonLoginUser.h"
#include "cells/ConversationCellImageLoginUser.h"
#include "cells/ConversationCellImageNoLoginUser.h"
#include "cells/ConversationLoginUserTableViewCell.h"
#include "cells/ConversationTableViewCellNoLoginUser.h"
#include "cells/SystemsTVCell.h"
#include "cells/MessageCellTexts.h"
#include "platform/foundation/Base64.h"
#include "chat/ChatRowBuilder.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Slider.h"
#include "platform/media/AudioFileWriter.h"
#include "platform/media/PlayerItem.h"
#include "cells/CellImages.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::testing {
namespace {

// Builds a row with only a type, a side and a tempChatId. Passing std::nullopt for the type or the
// side lets a case check how a missing field is treated.
ConversationsByUUID message(std::optional<std::string> type, std::optional<bool> own, std::string tempChatId = "T") {
    ConversationsByUUID row;
    row.type = std::move(type);
    row.isFromWidget = own;
    row.tempChatId = std::move(tempChatId);
    return row;
}

// A file row with a single file of the given type. The default url is non-empty, so the row has
// something to show; "" or std::nullopt makes it a fallback row. The content "report" is what file
// cells show as the file name.
ConversationsByUUID fileMessage(std::optional<std::string> fileType, bool own, std::string tempChatId = "F",
                                std::optional<std::string> url = "https://files.example/a") {
    auto row = message("file", own, std::move(tempChatId));
    FileDataModel file;
    file.url = std::move(url);
    file.type = std::move(fileType);
    row.files = std::vector<FileDataModel>{file};
    row.content = "report";
    return row;
}

TEST(ChatRowBuilderTest, RowKindsFollowTypeSideAndTheFirstFilesType) {
    struct Case {
        ConversationsByUUID row;
        RowKind kind;
        std::optional<DocumentKind> document = std::nullopt;
    };
    // noFiles has an empty files vector and absentFiles has none at all; both must fall back.
    auto noFiles = message("file", true);
    noFiles.files = std::vector<FileDataModel>{};
    auto absentFiles = message("file", false);
    // Only "system" and "file" pick special rows. Other types go by side, a missing side counting
    // as the agent's, except that "welcomeMessage" is always the agent's. File types match without
    // regard to case, as bare extensions or as MIME types with parameters. Unknown types such as
    // "pptx" or octet-stream become txt documents, and a missing file type counts as an image.
    const Case cases[] = {
        {message("system", true), RowKind::system},
        {message("system", false), RowKind::system},
        {message("text", true), RowKind::ownText},
        {message("text", std::nullopt), RowKind::agentText},
        {message("welcomeMessage", true), RowKind::agentText},
        {message("video", true), RowKind::ownText},
        {message(std::nullopt, false), RowKind::agentText},
        {message(std::nullopt, true), RowKind::ownText},
        {noFiles, RowKind::fallback},
        {absentFiles, RowKind::fallback},
        {fileMessage("pdf", true, "F", ""), RowKind::fallback},
        {fileMessage("pdf", true, "F", std::nullopt), RowKind::fallback},
        {fileMessage("pdf", true), RowKind::ownDocument, DocumentKind::pdf},
        {fileMessage("PDF", false), RowKind::agentDocument, DocumentKind::pdf},
        {fileMessage("application/PDF", true), RowKind::ownDocument, DocumentKind::pdf},
        {fileMessage("text/plain", true), RowKind::ownDocument, DocumentKind::txt},
        {fileMessage("7z", true), RowKind::ownDocument, DocumentKind::sevenZ},
        {fileMessage("application/vnd.openxmlformats-officedocument.wordprocessingml.document", true),
         RowKind::ownDocument, DocumentKind::doc},
        {fileMessage("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", false),
         RowKind::agentDocument, DocumentKind::xlsx},
        {fileMessage("text/csv; charset=utf-8", false), RowKind::agentDocument, DocumentKind::csv},
        {fileMessage("mp3", true), RowKind::ownVoice},
        {fileMessage("MP4", false), RowKind::agentVoice},
        {fileMessage("audio/mpeg", false), RowKind::agentVoice},
        {fileMessage("audio/mp4", true), RowKind::ownVoice},
        {fileMessage("m4a", true), RowKind::ownVoice},
        {fileMessage("application/mp4; codecs=mp4a", true), RowKind::ownVoice},
        {fileMessage("image/png", true), RowKind::ownImage},
        {fileMessage("JPG", false), RowKind::agentImage},
        {fileMessage(std::nullopt, false), RowKind::agentImage},
        {fileMessage("pptx", false), RowKind::agentDocument, DocumentKind::txt},
        {fileMessage("application/octet-stream", true), RowKind::ownDocument, DocumentKind::txt},
    };
    for (const auto& c : cases) {
        // Rows without files use an empty file here, so every case still prints a trace label.
        const auto& file = c.row.files && !c.row.files->empty() ? c.row.files->front() : FileDataModel{};
        SCOPED_TRACE(c.row.type.value_or("<no type>") + " / " + file.type.value_or("<no file type>"));
        const auto choice = chooseRow(c.row);
        EXPECT_EQ(choice.kind, c.kind);
        // The document kind is checked only for cases that name one.
        if (c.document) EXPECT_EQ(choice.document, *c.document);
    }
    // Only the first file decides.
    auto twoFiles = fileMessage("image/png", true);
    twoFiles.files->push_back(FileDataModel{.url = "https://files.example/b", .type = "zip"});
    EXPECT_EQ(chooseRow(twoFiles).kind, RowKind::ownImage);
}

TEST(ChatRowBuilderTest, AKeyFindsItsOwnMessageWhereverItIsNowOrNothing) {
    ConversationList list;
    // The empty tempChatId leaves this row to be found by its server id; the "id:7" lookup below
    // finds it.
    auto withServerIdOnly = message("text", false, "");
    withServerIdOnly.id = 7;
    // insertAtTop puts the newest row at index 0, so each insert moves the earlier rows down by
    // one. After the second insert, the id-7 row is at 1.
    list.insertAtTop(withServerIdOnly);
    list.insertAtTop(message("text", true, "A"));
    EXPECT_EQ(indexOfMessageKey(list, messageKey(list[0])), 0u);
    EXPECT_EQ(indexOfMessageKey(list, "id:7"), 1u);
    // After a third insert, row "A" has moved from 0 to 1, and its key still finds it there.
    list.insertAtTop(message("text", true, "B"));
    EXPECT_EQ(indexOfMessageKey(list, "temp:A"), 1u);
    // Once the row is removed its key finds nothing. A non-numeric id and a key without a known
    // prefix also give nothing.
    list.remove(1);
    EXPECT_EQ(indexOfMessageKey(list, "temp:A"), std::nullopt);
    EXPECT_EQ(indexOfMessageKey(list, "id:x"), std::nullopt);
    EXPECT_EQ(indexOfMessageKey(list, "nonsense"), std::nullopt);
}

class ChatRowsTest : public ChatScreenTest {
  protected:
    void show(std::vector<ConversationsByUUID> rows) {
        screen->conversationArrayList.assign(std::move(rows));
        table()->reloadData();
    }
    // The screen holds the table weakly, so it is locked on each use.
    std::shared_ptr<TableView> table() { return screen->chatTableView.lock(); }
    template <class Cell> std::shared_ptr<Cell> cellAt(int row) {
        // A missing cell or a cell of another class records a failure naming the class and returns
        // null, so callers can stop with ASSERT.
        auto cell = std::dynamic_pointer_cast<Cell>(table()->cellForRow({row, 0}));
        EXPECT_TRUE(cell) << "row " << row << " is no " << Cell::staticClassName();
        return cell;
    }
    // Each drawn cell's content view must carry a vertical flip, scale(1, -1).
    void expectUpright(int rows) {
        for (int row = 0; row < rows; ++row) {
            auto cell = table()->cellForRow({row, 0});
            ASSERT_TRUE(cell) << "row " << row;
            EXPECT_EQ(cell->contentView()->transform(), AffineTransform::scale(1, -1));
        }
    }
    std::vector<std::string> labelTexts() {
        std::vector<std::string> texts;
        collectLabelTexts(*window, texts);
        return texts;
    }
};

TEST_F(ChatRowsTest, EachRowKindGetsItsCellUprightAndFilled) {
    open();
    // The system cell shows the screen's customerName as the first name, not anything taken from
    // the row.
    screen->customerName = "Ayla";
    auto system = message("system", false, "S");
    system.content = "Conversation resolved";
    system.rating = 4;
    system.feedback = "Quick help";
    auto own = message("text", true, "O");
    own.content = "hello";
    auto agent = message("text", false, "G");
    agent.content = "hi there";
    agent.sender = "bora";
    show({system, own, agent});

    auto systemCell = cellAt<SystemsTVCell>(0);
    ASSERT_TRUE(systemCell);
    EXPECT_EQ(systemCell->labelChatStatus.lock()->text(), "Conversation resolved");
    EXPECT_EQ(systemCell->labelUserFirstName.lock()->text(), "Ayla");
    EXPECT_EQ(systemCell->labelFeedback.lock()->text(), "Quick help");
    auto ownCell = cellAt<ConversationLoginUserTableViewCell>(1);
    ASSERT_TRUE(ownCell);
    EXPECT_EQ(ownCell->lblMessage.lock()->text(), "hello");
    auto agentCell = cellAt<ConversationTableViewCellNoLoginUser>(2);
    ASSERT_TRUE(agentCell);
    EXPECT_EQ(agentCell->lblName.lock()->text(), "bora");
    // The first-letter label holds the sender's first character.
    EXPECT_EQ(agentCell->lblNameFirstLetter.lock()->text(), "b");
    expectUpright(3);

    // File rows: the customer's pdf gets the own-file cell, which shows the row's content as the
    // file name, and the agent's zip gets the agent file cell.
    show({fileMessage("pdf", true, "D1"), fileMessage("zip", false, "D2")});
    auto ownFile = cellAt<ConversationCellFIleForLoginUser>(0);
    ASSERT_TRUE(ownFile);
    EXPECT_EQ(ownFile->lblFileName.lock()->text(), "report");
    EXPECT_TRUE(cellAt<ConversationCellFileNonLoginUser>(1));
    expectUpright(2);

    show({fileMessage("image/png", true, "I1"), fileMessage("png", false, "I2")});
    EXPECT_TRUE(cellAt<ConversationCellImageLoginUser>(0));
    EXPECT_TRUE(cellAt<ConversationCellImageNoLoginUser>(1));
    expectUpright(2);

    show({fileMessage("mp3", true, "V1"), fileMessage("audio/mpeg", false, "V2")});
    EXPECT_TRUE(cellAt<AudioPlayerTVCell>(0));
    auto agentVoice = cellAt<AudioPlayerNoLoginUserTVCell>(1);
    ASSERT_TRUE(agentVoice);
    EXPECT_EQ(agentVoice->labelNamee.lock()->text(), "Acme");
    expectUpright(2);
}

TEST_F(ChatRowsTest, AFileMessageWithNothingToShowGetsAClearedRowEvenInAReusedCell) {
    open();
    auto agent = message("text", false, "G");
    agent.content = "stale text";
    agent.sender = "bora";
    // Filling an agent text cell first means the file rows below reuse a cell with stale labels,
    // which must be emptied.
    show({agent});
    auto noFiles = message("file", false, "N");
    noFiles.files = std::vector<FileDataModel>{};
    // A file row with no files and one with an empty url both fall back to the agent text cell.
    show({noFiles, fileMessage("pdf", false, "E", "")});
    for (int row = 0; row < 2; ++row) {
        auto cell = cellAt<ConversationTableViewCellNoLoginUser>(row);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->lblMessage.lock()->text(), "");
        EXPECT_EQ(cell->lblName.lock()->text(), "");
        EXPECT_EQ(cell->lblNameFirstLetter.lock()->text(), "");
    }
    // A row beyond the list is asked for: the same empty row, no read past the end.
    auto beyond = screen->cellForRow(*table(), IndexPath(5, 0));
    EXPECT_TRUE(std::dynamic_pointer_cast<ConversationTableViewCellNoLoginUser>(beyond));
}

TEST_F(ChatRowsTest, ResendActsOnItsOwnMessageWhereverItIsNowAndOnNothingOnceItIsGone) {
    open();
    auto failedFile = fileMessage("pdf", true, "F1");
    failedFile.isFailed = true;
    auto failedImage = fileMessage("image/png", true, "I1");
    failedImage.isFailed = true;
    show({failedFile, failedImage});
    std::vector<std::size_t> reuploaded;
    // Records the row indices the cells ask to upload again, instead of uploading.
    screen->reuploadRow = [&](std::size_t row) { reuploaded.push_back(row); };
    auto fileCell = cellAt<ConversationCellFIleForLoginUser>(0);
    auto imageCell = cellAt<ConversationCellImageLoginUser>(1);
    ASSERT_TRUE(fileCell && imageCell);

    // While offline, a resend shows "No Internet!", asks for nothing and keeps the failure marker
    // showing.
    networkReachable = false;
    fileCell->actionResendTapped();
    EXPECT_TRUE(reuploaded.empty());
    const auto texts = labelTexts();
    EXPECT_NE(std::ranges::find(texts, "No Internet!"), texts.end());
    EXPECT_FALSE(fileCell->imageFailure.lock()->isHidden());
    env.advance(10); // the toast goes

    // Two newer messages arrive; the cells are not built again.
    networkReachable = true;
    // The two inserts move the failed rows from 0 and 1 to 2 and 3. Only closures that look their
    // message up by key would report {2, 3}.
    screen->conversationArrayList.insertAtTop(message("text", false, "N1"));
    screen->conversationArrayList.insertAtTop(message("text", false, "N2"));
    fileCell->actionResendTapped();
    imageCell->actionReuploadImageToSend();
    EXPECT_EQ(reuploaded, (std::vector<std::size_t>{2, 3}));
    EXPECT_TRUE(fileCell->imageFailure.lock()->isHidden());
    EXPECT_FALSE(fileCell->activityIndicator.lock()->isHidden());

    // The spinner follows the upload: a rebuild keeps it while it runs, its end stops it.
    table()->reloadData();
    auto rebuilt = cellAt<ConversationCellFIleForLoginUser>(2);
    ASSERT_TRUE(rebuilt);
    EXPECT_FALSE(rebuilt->activityIndicator.lock()->isHidden());
    // endReupload takes the message's key. After it, the rebuilt cell's spinner is hidden.
    screen->endReupload(messageKey(screen->conversationArrayList[2]));
    rebuilt = cellAt<ConversationCellFIleForLoginUser>(2);
    EXPECT_TRUE(rebuilt->activityIndicator.lock()->isHidden());

    // The message is gone: the old closure re-sends nothing.
    auto tap = rebuilt->buttonPressed;
    screen->conversationArrayList.remove(2);
    tap();
    EXPECT_EQ(reuploaded.size(), 2u);
}

TEST_F(ChatRowsTest, ResendUploadsTheRowsKeptContentAgainAndTheSpinnerStopsWhenTheUploadEnds) {
    open();
    auto failedFile = fileMessage("application/pdf", true, "F1");
    failedFile.isFailed = true;
    // fileLocalUri holds the kept content, base64 encoded. The second row has none, so its resend
    // has nothing to send.
    failedFile.fileLocalUri = Base64::encode(std::string("%PDF-1.4 kept content"));
    auto unreadable = fileMessage("application/pdf", true, "F2");
    unreadable.isFailed = true;
    show({failedFile, unreadable});
    auto fileCell = cellAt<ConversationCellFIleForLoginUser>(0);
    auto unreadableCell = cellAt<ConversationCellFIleForLoginUser>(1);
    ASSERT_TRUE(fileCell && unreadableCell);

    // Content that is not there is refused at once: nothing goes out and the row shows its failure again.
    unreadableCell->actionResendTapped();
    EXPECT_TRUE(api->uploadRequests.empty());
    EXPECT_TRUE(cellAt<ConversationCellFIleForLoginUser>(1)->activityIndicator.lock()->isHidden());

    fileCell->actionResendTapped();
    // The spinner turns at once; the content is checked on a worker before it goes.
    EXPECT_FALSE(cellAt<ConversationCellFIleForLoginUser>(0)->activityIndicator.lock()->isHidden());
    // The spinner keeps turning while the worker checks the content and the upload request is
    // made.
    env.loop().runUntil([&] { return !api->uploadRequests.empty(); }, 10);
    ASSERT_EQ(api->uploadRequests.size(), 1u);
    ASSERT_EQ(api->uploadRequests[0].files.size(), 1u);
    EXPECT_EQ(api->uploadRequests[0].files[0].tempChatID, "F1");
    EXPECT_FALSE(cellAt<ConversationCellFIleForLoginUser>(0)->activityIndicator.lock()->isHidden());
    // A server failure is reported. The worker must mark the row failed and hide the spinner.
    api->uploadRequests[0].onFailure(std::string("status 500"));
    // The failure is stored on a worker, then shown.
    env.loop().runUntil([&] { return cellAt<ConversationCellFIleForLoginUser>(0)->activityIndicator.lock()->isHidden(); },
                        10);
    EXPECT_TRUE(cellAt<ConversationCellFIleForLoginUser>(0)->activityIndicator.lock()->isHidden());
    EXPECT_EQ(screen->conversationArrayList[0].isFailed, true);
}

TEST_F(ChatRowsTest, AVoiceTapStopsTheVoiceMessageHeldBeforeOfEitherSide) {
    open();
    show({fileMessage("mp3", true, "V1"), fileMessage("mp3", false, "V2"), fileMessage("mp3", true, "V3")});
    auto own = cellAt<AudioPlayerTVCell>(0);
    auto agent = cellAt<AudioPlayerNoLoginUserTVCell>(1);
    auto otherOwn = cellAt<AudioPlayerTVCell>(2);
    ASSERT_TRUE(own && agent && otherOwn);
    auto& center = NotificationCenter::defaultCenter();
    // Posts the notification for the cell's own side first, then the other side's. The screen must
    // ignore the second, as the closing checks show.
    auto tap = [&](auto cell, std::string_view first, std::string_view second) {
        center.post(std::string(first), cell);
        center.post(std::string(second), cell);
    };
    auto elapsed = [](const auto& cell) { return cell->currentTimeLabel.lock()->text(); };

    tap(own, VoiceMessageCell::playAudioTapped, VoiceMessageCell::playNoLoginAudioTapped);
    EXPECT_EQ(screen->currentlyPlayingCell.lock(), own);
    // A made-up elapsed time, so that a stop shows as a reset to "00:00".
    own->currentTimeLabel.lock()->setText("00:42");
    // Tapping the held cell again stops nothing through the screen.
    tap(own, VoiceMessageCell::playAudioTapped, VoiceMessageCell::playNoLoginAudioTapped);
    EXPECT_EQ(elapsed(own), "00:42");

    tap(agent, VoiceMessageCell::playNoLoginAudioTapped, VoiceMessageCell::playAudioTapped);
    EXPECT_EQ(screen->currentlyPlayingCell.lock(), agent);
    // Starting the agent's message stopped the customer's, which reset its label.
    EXPECT_EQ(elapsed(own), "00:00");

    agent->currentTimeLabel.lock()->setText("00:07");
    tap(otherOwn, VoiceMessageCell::playAudioTapped, VoiceMessageCell::playNoLoginAudioTapped);
    EXPECT_EQ(screen->currentlyPlayingCell.lock(), otherOwn);
    EXPECT_EQ(elapsed(agent), "00:00");

    // A notification of the wrong kind, or with no cell, changes nothing.
    center.post(std::string(VoiceMessageCell::playAudioTapped), agent);
    center.post(std::string(VoiceMessageCell::playNoLoginAudioTapped), nullptr);
    EXPECT_EQ(screen->currentlyPlayingCell.lock(), otherOwn);
}

// Stored voice messages of the customer with their audio at hand, as a previous session leaves them.
class ChatVoiceRowsTest : public ChatRowsTest {
  protected:
    // Saves a voice row for conversation "CONV" through the store and writes a tone of `seconds`
    // to the path getLocalFileURL gives for its url, so playback needs no download. The empty
    // tempChatId leaves the row to be identified by its id.
    void storeVoice(std::int64_t id, double seconds) {
        auto row = fileMessage("m4a", true, "", "https://files.example/voice/" + std::to_string(id) + ".m4a");
        row.id = id;
        row.conversationUid = "CONV";
        // "0:0" plus the whole seconds fits only single-digit lengths, as used here.
        row.voiceDuration = "0:0" + std::to_string(static_cast<int>(seconds));
        // The timestamp's last digit is the id's last digit, so messages 7 and 8 get different
        // times.
        row.timestamp = "2024-03-05T14:07:0" + std::to_string(id % 10);
        store->saveChatIntoData(true, 1, row);
        auto local = VoiceMessageCell::getLocalFileURL(*URL::make(*row.files->front().url));
        ASSERT_TRUE(local);
        std::filesystem::create_directories(std::filesystem::path(local->path()).parent_path());
        ASSERT_TRUE(writeToneFile(local->path(), seconds, {}));
    }
    // The drawn cell that shows the message with server id `id`, wherever it is now.
    std::shared_ptr<AudioPlayerTVCell> voiceCell(std::int64_t id) {
        // Scans every row, because inserts and reloads move the message.
        for (int row = 0; row < table()->numberOfRows(0); ++row)
            if (auto cell = std::dynamic_pointer_cast<AudioPlayerTVCell>(table()->cellForRow({row, 0}));
                cell && cell->row().id == id)
                return cell;
        ADD_FAILURE() << "no voice cell shows message " << id;
        return nullptr;
    }
};

TEST_F(ChatVoiceRowsTest, AStoredVoiceRowIsDrawnWholeAtStartUpAsAfterAnyReload) {
    storeVoice(7, 2);
    open();
    auto cell = voiceCell(7);
    ASSERT_TRUE(cell);
    // The cell as drawn at start-up must match the same cell after a reload.
    const auto atStartUp = visibleState(*cell->contentView());
    EXPECT_EQ(cell->buttonPlay.lock()->currentImage(), loadImageFromPodBundle("play2"));
    EXPECT_EQ(cell->viewPlayer.lock()->layer().cornerRadius(), 5);
    EXPECT_TRUE(cell->viewPlayer.lock()->clipsToBounds());
    table()->reloadData();
    EXPECT_EQ(visibleState(*voiceCell(7)->contentView()), atStartUp);
}

TEST_F(ChatVoiceRowsTest, APlayingVoiceMessagePlaysOnWithItsProgressWhenNewMessagesArrive) {
    storeVoice(7, 3);
    storeVoice(8, 1);
    open();
    auto hub = connectAndOpen();
    auto cell = voiceCell(7);
    ASSERT_TRUE(cell);
    // The play button's tag holds the row it was drawn at, and the screen's log line names that
    // row.
    const int shownRow = cell->buttonPlay.lock()->tag();
    cell->buttonPlay.lock()->simulateTap();
    // The screen's own action on the play button: one line naming the row.
    EXPECT_EQ(env.logLinesEqualTo("Button in row " + std::to_string(shownRow) + " tapped"), 1u);
    ASSERT_TRUE(env.loop().runUntil(
        [&] { return cell->playerItem() && cell->playerItem()->status() == PlayerItem::Status::readyToPlay; }, 10.0));
    // One simulated second of playback before the new messages arrive.
    env.advance(1.0);

    for (int id : {90, 91}) {
        // Each incoming message adds a row and redraws the table. The playing message must keep
        // its rate, its pause image and at least its 1 s of progress, while message 8 still shows
        // play.
        hub->receive("ReceiveMessage", R"({"id":)" + std::to_string(id) +
                                           R"(,"content":"Anything else?","type":"text","conversationUid":"CONV"})");
        env.runUntilIdle();
        auto shown = voiceCell(7);
        ASSERT_TRUE(shown);
        EXPECT_GT(shown->player()->rate(), 0) << "after message " << id;
        EXPECT_EQ(shown->buttonPlay.lock()->currentImage(), loadImageFromPodBundle("pause2"));
        EXPECT_GE(shown->seekBarSlider.lock()->value(), 1.0f);
        EXPECT_EQ(voiceCell(8)->buttonPlay.lock()->currentImage(), loadImageFromPodBundle("play2"));
    }
    env.advance(0.5);
    // Another half second: the slider reaches at least 1.5, and the label shows whole seconds,
    // "00:01".
    EXPECT_GE(voiceCell(7)->seekBarSlider.lock()->value(), 1.5f);
    EXPECT_EQ(voiceCell(7)->currentTimeLabel.lock()->text(), "00:01");

    // Another message started stops the first, wherever its cell is now.
    voiceCell(8)->buttonPlay.lock()->simulateTap();
    ASSERT_TRUE(env.loop().runUntil(
        [&] {
            auto item = voiceCell(8)->playerItem();
            return item && item->status() == PlayerItem::Status::readyToPlay;
        },
        10.0));
    EXPECT_EQ(voiceCell(7)->buttonPlay.lock()->currentImage(), loadImageFromPodBundle("play2"));
    // Message 7 was stopped and rewound, with the play image back and the slider at 0.
    EXPECT_EQ(voiceCell(7)->seekBarSlider.lock()->value(), 0);
    // It ends, rewound, whether or not a reload came between.
    table()->reloadData();
    // A reload comes first. Then 1.5 s passes, beyond message 8's one second, so it ends and must
    // be rewound in its redrawn cell.
    env.advance(1.5);
    EXPECT_EQ(voiceCell(8)->buttonPlay.lock()->currentImage(), loadImageFromPodBundle("play2"));
    EXPECT_EQ(voiceCell(8)->seekBarSlider.lock()->value(), 0);
}

} // namespace
} // namespace zorvane::testing
