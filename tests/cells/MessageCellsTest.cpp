/*
 * Drives each message cell type through a real TableView by way of MessageTable, filling rows with
 * rowOf and reading the cells' outlets. Many tests show one row, keep the dequeued cell, show
 * another row and assert that the same cell came back, so they check that every fill resets what
 * an earlier fill or tap set. Picture tests run the TestEnvironment's loop until a worker decode
 * or a LoopbackServer fetch finishes, and check that a late result never lands on a reused cell.
 * TestEnvironment options pin the zone and locale that time strings depend on.
 */
#include "cells/AudioPlayerNoLoginUserTVCell.h"
#include "cells/AudioPlayerTVCell.h"
#include "cells/CellImages.h"
#include "cells/ConversationCellFIleForLoginUser.h"
#include "cells/ConversationCellFileNonLoginUser.h"
#include "cells/ConversationCellImageLoginUser.h"
#include "cells/ConversationCellImageNoLoginUser.h"
#include "cells/ConversationLoginUserTableViewCell.h"
#include "cells/ConversationTableViewCellNoLoginUser.h"
#include "cells/SystemsTVCell.h"
#include "cells/CellTestSupport.h"
#include "client/ImageViewLoading.h"
#include "platform/foundation/Base64.h"
#include "platform/media/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/StackView.h"
#include "store/DatabaseChat.h"
#include "support/LoopbackServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace zorvane {
namespace {

using testing::MessageTable;
using testing::rowOf;

// With this zone the full row's 14:07:09 UTC timestamp reads "05 Mar 24 7:07 PM".
testing::TestEnvironment::Options pakistanInEnglish() {
    testing::TestEnvironment::Options options;
    options.locale = "en_US";
    options.zone = "Asia/Karachi";
    return options;
}

// A small local picture, as the composer keeps one: the file's content as base64 text.
std::string localPictureText() {
    // A 2 by 2 picture at 4 bytes per pixel is 16 bytes, all 0xFF; the 2x2 size is what later
    // tests use to recognise this picture.
    Bytes pixels(2 * 2 * 4, 0xFF);
    auto png = Image::make(2, 2, pixels)->pngData();
    return Base64::encode(std::span<const std::uint8_t>(png->data(), png->size()));
}

// Every optional field is set, so a cell filled with this row has something in each outlet that a
// later fill must remove; it is failed, downloading, rated and carries one local picture.
ConversationsByUUID fullRow() {
    return {.id = 41,
            .tempChatId = "T-1",
            .content = "Where is my refund?",
            .timestamp = "2024-03-05T14:07:09",
            .sender = "Amna",
            .type = "file",
            .isFromWidget = true,
            .isDownloading = true,
            .isSeen = true,
            .isUpdateStatus = true,
            .isNotNewChat = true,
            .caption = "the receipt",
            .isFailed = true,
            .rating = 4,
            .feedback = "Quick and kind",
            .voiceDuration = "0:09",
            .files = std::vector<FileDataModel>{{.url = localPictureText(), .type = "png", .isLocalFile = true}}};
}

// A row with nothing optional: every outlet it leaves out must not keep what the full row put there.
ConversationsByUUID sparseRow() { return {.id = 42, .type = "file", .isFailed = std::nullopt}; }

TEST(MessageCellsTest, OwnTextRowShowsTextLocalTimeAndDeliveryImage) {
    testing::TestEnvironment env(pakistanInEnglish());
    MessageTable messages;
    // The same full row with isFailed false, so the cell shows a delivery image rather than the
    // failure view.
    auto seen = fullRow();
    seen.isFailed = false;
    messages.show({rowOf<ConversationLoginUserTableViewCell>(seen),
                   rowOf<ConversationLoginUserTableViewCell>(ConversationsByUUID{.timestamp = "2024-03-05 14:07"}),
                   rowOf<ConversationLoginUserTableViewCell>(fullRow())});

    auto full = messages.cell<ConversationLoginUserTableViewCell>(0);
    EXPECT_EQ(full->lblMessage.lock()->text(), "Where is my refund?");
    EXPECT_EQ(full->lblTimeDate.lock()->text(), "05 Mar 24 7:07 PM");
    EXPECT_EQ(full->ivStatus.lock()->image(), loadImageFromPodBundle("read_reciept"));
    // rowOf flips the content view vertically before the fill, and the fill must not undo that
    // flip.
    EXPECT_EQ(full->contentView()->transform(), AffineTransform::scale(1, -1));

    // No content is an empty bubble; an unreadable time no text; an unknown `isSeen` a plain tick.
    auto empty = messages.cell<ConversationLoginUserTableViewCell>(1);
    // Row 1 has no content and a timestamp without seconds that uses a space separator, which
    // utcToLocal does not read.
    EXPECT_EQ(empty->lblMessage.lock()->text(), "");
    EXPECT_EQ(empty->lblTimeDate.lock()->text(), "");
    EXPECT_EQ(empty->ivStatus.lock()->image(), loadImageFromPodBundle("tick"));

    // A failed message shows its failure alone, with no delivery image beside it.
    auto failed = messages.cell<ConversationLoginUserTableViewCell>(2);
    EXPECT_EQ(failed->ivStatus.lock()->image(), nullptr);
    EXPECT_FALSE(failed->viewFailure.lock()->isHidden());
}

TEST(MessageCellsTest, AgentTextRowIsSignedBySenderOrForAWelcomeByTheOrganisation) {
    testing::TestEnvironment env;
    struct Case {
        ConversationsByUUID row;
        std::string organisation, name, letter;
    };
    // The letter comes from the sender, or from the organisation for a welcome row, either by type
    // "welcomeMessage" or by isWelcomeMessage. "É" is taken whole as one character, and an empty
    // organisation leaves both labels empty.
    const std::vector<Case> cases{
        {{.sender = "amna"}, "Kestrel Tax", "amna", "a"},
        {{.sender = std::nullopt}, "Kestrel Tax", "", ""},
        {{.sender = "amna", .type = "welcomeMessage"}, "Kestrel Tax", "Kestrel Tax", "K"},
        {{.sender = "amna", .isWelcomeMessage = true}, "Étoile", "Étoile", "É"},
        {{.sender = "amna", .isWelcomeMessage = true}, "", "", ""},
    };
    MessageTable messages;
    std::vector<testing::RowBuilder> rows;
    // The organisation goes to fill as its extra argument next to the record.
    for (const auto& c : cases) rows.push_back(rowOf<ConversationTableViewCellNoLoginUser>(c.row, c.organisation));
    messages.show(rows);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        auto cell = messages.cell<ConversationTableViewCellNoLoginUser>(static_cast<int>(i));
        EXPECT_EQ(cell->lblName.lock()->text(), cases[i].name);
        EXPECT_EQ(cell->lblNameFirstLetter.lock()->text(), cases[i].letter);
    }
}

TEST(MessageCellsTest, DocumentRowsShowTheKindsIconOnEachSide) {
    testing::TestEnvironment env;
    struct Case {
        DocumentKind kind;
        std::string own, agent;
    };
    // Own and agent icons differ only for txt, where the agent side uses "txt_ic".
    const std::vector<Case> cases{
        {DocumentKind::zip, "zip", "zip"},       {DocumentKind::rar, "rar", "rar"},
        {DocumentKind::sevenZ, "sevenz", "sevenz"}, {DocumentKind::txt, "txt", "txt_ic"},
        {DocumentKind::pdf, "pdf", "pdf"},       {DocumentKind::msword, "msword_ic", "msword_ic"},
        {DocumentKind::docx, "docx_ic", "docx_ic"}, {DocumentKind::doc, "doc", "doc"},
        {DocumentKind::xls, "xls", "xls"},       {DocumentKind::xlsx, "xlsx", "xlsx"},
        {DocumentKind::csv, "csv", "csv"},
    };
    MessageTable messages;
    std::vector<testing::RowBuilder> rows;
    // The file name says pdf, but each case's DocumentKind alone chooses the icon.
    const ConversationsByUUID row{.content = "return.pdf", .caption = " "};
    for (const auto& c : cases) {
        // Rows interleave, so case i has its own cell at row 2i and its agent cell at row 2i+1.
        rows.push_back(rowOf<ConversationCellFIleForLoginUser>(row, c.kind, false));
        rows.push_back(rowOf<ConversationCellFileNonLoginUser>(row, c.kind));
    }
    messages.show(rows);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].own);
        // Both images must exist, or each comparison below could pass with two nulls.
        ASSERT_TRUE(loadImageFromPodBundle(cases[i].own) && loadImageFromPodBundle(cases[i].agent));
        auto own = messages.cell<ConversationCellFIleForLoginUser>(static_cast<int>(2 * i));
        auto agent = messages.cell<ConversationCellFileNonLoginUser>(static_cast<int>(2 * i + 1));
        EXPECT_EQ(own->ivImageFIleIcon.lock()->image(), loadImageFromPodBundle(cases[i].own));
        EXPECT_EQ(agent->ivImageIcon.lock()->image(), loadImageFromPodBundle(cases[i].agent));
        EXPECT_EQ(own->lblFileName.lock()->text(), "return.pdf");
        // A caption of one space is a caption.
        EXPECT_FALSE(agent->labelCaption.lock()->isHidden());
        EXPECT_EQ(agent->labelCaption.lock()->text(), " ");
    }
}

TEST(MessageCellsTest, FailureControlsFollowTheMessageAndTheUploadOnEveryFill) {
    testing::TestEnvironment env;
    struct Case {
        std::optional<bool> isFailed;
        bool uploading;
        bool failureShown, markShown, spinning;
    };
    // The fields are isFailed, uploading, then whether the failure view, the failure mark and the
    // spinner are expected. The failure view shows while the row has failed or is uploading; the
    // mark only when it has failed and is not uploading; the spinner only while uploading. So
    // {false, true} still shows the failure view, with a spinner and no mark.
    const std::vector<Case> cases{
        {std::nullopt, false, false, false, false}, {false, false, false, false, false},
        {true, false, true, true, false},           {true, true, true, false, true},
        {false, true, true, false, true},
    };
    MessageTable messages;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.isFailed.value_or(false) << c.uploading);
        const ConversationsByUUID row{.content = "a.pdf", .isFailed = c.isFailed};
        // One reused cell of each kind: after a re-upload tap hid the mark and started the spinner.
        messages.show({rowOf<ConversationCellFIleForLoginUser>(fullRow(), DocumentKind::pdf, false),
                       rowOf<ConversationCellImageLoginUser>(fullRow(), false)});
        auto file = messages.cell<ConversationCellFIleForLoginUser>(0);
        auto image = messages.cell<ConversationCellImageLoginUser>(1);
        // showReuploadStarted leaves the state that the next fill must override, as a tap before
        // reuse would.
        file->showReuploadStarted();
        image->showReuploadStarted();
        messages.show({rowOf<ConversationCellFIleForLoginUser>(row, DocumentKind::pdf, c.uploading),
                       rowOf<ConversationCellImageLoginUser>(row, c.uploading)});
        // The single row must come back as the same cell, or the checks below would only see a
        // cell that was never tapped.
        ASSERT_EQ(messages.cell<ConversationCellFIleForLoginUser>(0), file);

        EXPECT_EQ(!file->viewFailure.lock()->isHidden(), c.failureShown);
        EXPECT_EQ(!file->imageFailure.lock()->isHidden(), c.markShown);
        EXPECT_EQ(file->activityIndicator.lock()->isAnimating(), c.spinning);
        EXPECT_EQ(!file->activityIndicator.lock()->isHidden(), c.spinning);
        EXPECT_EQ(!image->viewFailure.lock()->isHidden(), c.failureShown);
        EXPECT_EQ(!image->failureStack.lock()->isHidden(), c.markShown);
        EXPECT_EQ(image->activityIndicator.lock()->isAnimating(), c.spinning);
    }
}

TEST(MessageCellsTest, ATextShowsTheFailureViewExactlyWhileItHasFailed) {
    testing::TestEnvironment env;
    MessageTable messages;
    using Failed = std::optional<bool>;
    const auto textRow = [](Failed isFailed) {
        return rowOf<ConversationLoginUserTableViewCell>(ConversationsByUUID{.content = "hi", .isFailed = isFailed});
    };
    // The order true, unset, false, true makes each fill follow a cell whose failure view the tap
    // had just hidden.
    for (const Failed isFailed : {Failed(true), Failed(), Failed(false), Failed(true)}) {
        SCOPED_TRACE(isFailed.value_or(false));
        // One reused cell: a resend tap hid the failure view of the row it showed before.
        messages.show({textRow(true)});
        auto text = messages.cell<ConversationLoginUserTableViewCell>(0);
        text->showReuploadStarted();
        EXPECT_TRUE(text->viewFailure.lock()->isHidden());
        messages.show({textRow(isFailed)});
        ASSERT_EQ(messages.cell<ConversationLoginUserTableViewCell>(0), text);
        // The failure view and mark follow isFailed, with unset counting as not failed, while the
        // resend button itself is never hidden.
        EXPECT_EQ(!text->viewFailure.lock()->isHidden(), isFailed.value_or(false));
        EXPECT_EQ(!text->imageFailure.lock()->isHidden(), isFailed.value_or(false));
        EXPECT_FALSE(text->buttonResend.lock()->isHidden());
    }
}

TEST(MessageCellsTest, ResendButtonsCallTheInstalledClosureOncePerTap) {
    testing::TestEnvironment env;
    MessageTable messages;
    messages.show({rowOf<ConversationCellFIleForLoginUser>(fullRow(), DocumentKind::pdf, false),
                   rowOf<ConversationCellImageLoginUser>(fullRow(), false)});
    auto file = messages.cell<ConversationCellFIleForLoginUser>(0);
    auto image = messages.cell<ConversationCellImageLoginUser>(1);
    // Before anything is installed a tap does nothing.
    file->buttonResend.lock()->simulateTap();
    image->buttonReupload.lock()->simulateTap();

    int fileTaps = 0, imageTaps = 0, textTaps = 0;
    file->buttonPressed = [&] { ++fileTaps; };
    image->buttonPressed = [&] { ++imageTaps; };
    for (int i = 0; i < 2; ++i) {
        file->buttonResend.lock()->simulateTap();
        image->buttonReupload.lock()->simulateTap();
    }
    EXPECT_EQ(fileTaps, 2);
    EXPECT_EQ(imageTaps, 2);

    messages.show({rowOf<ConversationLoginUserTableViewCell>(ConversationsByUUID{.content = "hi", .isFailed = true})});
    auto text = messages.cell<ConversationLoginUserTableViewCell>(0);
    // This tap comes before the closure is installed and is not counted, so textTaps reaches
    // exactly 2.
    text->buttonResend.lock()->simulateTap();
    text->buttonPressed = [&] { ++textTaps; };
    for (int i = 0; i < 2; ++i) text->buttonResend.lock()->simulateTap();
    EXPECT_EQ(textTaps, 2);
}

TEST(MessageCellsTest, SystemRowShowsOrHidesTheWholeFeedbackBox) {
    testing::TestEnvironment env;
    struct Case {
        std::optional<std::int64_t> rating;
        std::optional<std::string> feedback;
        bool boxShown;
        std::string name;
        std::optional<std::string> feedbackShown;
        double stars;
    };
    // The feedback box shows only for a positive rating. A rating of 0 or none hides it, leaves
    // the name and feedback text empty and the stars at 0, even when feedback text is present. A
    // rating without feedback keeps the box but hides the feedback label.
    const std::vector<Case> cases{
        {4, "Quick and kind", true, "Bilal", "Quick and kind", 4},
        {3, std::nullopt, true, "Bilal", std::nullopt, 3},
        {0, "ignored", false, "", std::nullopt, 0},
        {std::nullopt, "ignored", false, "", std::nullopt, 0},
    };
    MessageTable messages;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rating.value_or(-1));
        // The same cell, last used for a rated row with feedback.
        messages.show({rowOf<SystemsTVCell>(fullRow(), std::string("Zara"))});
        auto cell = messages.cell<SystemsTVCell>(0);
        const ConversationsByUUID row{.content = "Chat resolved", .type = "system", .rating = c.rating,
                                      .feedback = c.feedback};
        messages.show({rowOf<SystemsTVCell>(row, std::string("Bilal"))});
        ASSERT_EQ(messages.cell<SystemsTVCell>(0), cell);

        EXPECT_EQ(cell->labelChatStatus.lock()->text(), "Chat resolved");
        // The row has no timestamp, so the date label must be emptied rather than keep the full
        // row's time.
        EXPECT_EQ(cell->labelChatDateTime.lock()->text(), "");
        EXPECT_EQ(!cell->stackViewFeedback.lock()->isHidden(), c.boxShown);
        EXPECT_EQ(cell->labelUserFirstName.lock()->text(), c.name);
        EXPECT_EQ(!cell->labelFeedback.lock()->isHidden(), c.feedbackShown.has_value());
        EXPECT_EQ(cell->labelFeedback.lock()->text(), c.feedbackShown.value_or(""));
        EXPECT_EQ(cell->viewRating.lock()->rating(), c.stars);
    }
}

// A resolution row as the store gives it back: one the server sent without words of its own says that the
// conversation was resolved; one with words shows them.
TEST(MessageCellsTest, AStoredResolutionRowWithoutWordsSaysTheConversationWasResolved) {
    testing::TestEnvironment env;
    DatabaseChat store;
    // The database is created before any save, since the rows are written to it and read back.
    store.CreateChatDatabase();
    struct Case {
        std::int64_t id;
        std::optional<std::string> content;
        std::string shown;
    };
    const std::vector<Case> cases{
        {71, std::nullopt, "This conversation has been resolved."},
        {72, "", "This conversation has been resolved."},
        {73, "Resolved by Zara.", "Resolved by Zara."},
    };
    // All three rows are saved as resolved system rows of conversation "CONV"; only their content
    // differs: none, empty or real words.
    for (const auto& c : cases)
        store.saveChatIntoData(false, 1, {.id = c.id, .content = c.content, .timestamp = "2024-03-05T14:07:09",
                                          .type = "system", .conversationUid = "CONV", .isResolved = true});
    const auto stored = store.getAllConversation("CONV");
    ASSERT_EQ(stored.size(), cases.size());
    MessageTable messages;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Rows are matched by id, so the test does not depend on the order getAllConversation
        // returns.
        const auto row = std::find_if(stored.begin(), stored.end(), [&](const auto& r) { return r.id == c.id; });
        ASSERT_NE(row, stored.end());
        messages.show({rowOf<SystemsTVCell>(*row, std::string("Zara"))});
        EXPECT_EQ(messages.cell<SystemsTVCell>(0)->labelChatStatus.lock()->text(), c.shown);
    }
}

// Every kind of cell, reused for a row that leaves everything optional out, shows exactly what a new cell
// shows for that row: no text, name, time, letter, caption, failure control, picture, feedback or stars of the
// row it showed before.
TEST(MessageCellsTest, AReusedCellShowsNothingOfItsPreviousRow) {
    // Each kind pairs a trace label with a factory that makes the RowBuilder for one cell type and
    // a given record.
    struct Kind {
        std::string name;
        std::function<testing::RowBuilder(ConversationsByUUID)> row;
    };
    const std::vector<Kind> kinds{
        {"own text", [](auto r) { return rowOf<ConversationLoginUserTableViewCell>(r); }},
        {"agent text", [](auto r) { return rowOf<ConversationTableViewCellNoLoginUser>(r, std::string("Org")); }},
        {"own image", [](auto r) { return rowOf<ConversationCellImageLoginUser>(r, false); }},
        {"agent image", [](auto r) { return rowOf<ConversationCellImageNoLoginUser>(r); }},
        {"own file", [](auto r) { return rowOf<ConversationCellFIleForLoginUser>(r, DocumentKind::pdf, false); }},
        {"agent file", [](auto r) { return rowOf<ConversationCellFileNonLoginUser>(r, DocumentKind::zip); }},
        {"system", [](auto r) { return rowOf<SystemsTVCell>(r, std::string("Zara")); }},
        {"own voice", [](auto r) { return rowOf<AudioPlayerTVCell>(r, std::int64_t{0}); }},
        {"agent voice",
         [](auto r) { return rowOf<AudioPlayerNoLoginUserTVCell>(r, std::int64_t{0}, std::string_view("Org")); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // A new environment per kind keeps pictures or loop work from one kind out of the next.
        testing::TestEnvironment env(pakistanInEnglish());
        MessageTable reused;
        reused.show({kind.row(fullRow())});
        // Running the loop to idle lets any picture decode or fetch land before the state is
        // recorded.
        env.runUntilIdle();
        auto cell = reused.table->cellForRow({0, 0});
        const std::string before = testing::visibleState(*cell->contentView());
        reused.show({kind.row(sparseRow())});
        env.runUntilIdle();
        // The cell must be reused, or the comparison below would not test reuse at all.
        ASSERT_EQ(reused.table->cellForRow({0, 0}), cell);

        MessageTable fresh;
        fresh.show({kind.row(sparseRow())});
        env.runUntilIdle();
        // The reused cell after the sparse fill must read exactly like a freshly built cell for
        // that row, and differ from its earlier state, which shows the full row did put something
        // visible there.
        const std::string after = testing::visibleState(*cell->contentView());
        EXPECT_EQ(after, testing::visibleState(*fresh.table->cellForRow({0, 0})->contentView()));
        EXPECT_NE(after, before);
    }
}

TEST(MessageCellsTest, TheAgentTextCellAsFallbackRowIsCleared) {
    testing::TestEnvironment env;
    MessageTable messages;
    messages.show({rowOf<ConversationTableViewCellNoLoginUser>(fullRow(), std::string("Org"))});
    auto cell = messages.cell<ConversationTableViewCellNoLoginUser>(0);
    // clear empties all four labels that the full-row fill had set.
    cell->clear();
    for (const auto& label : {cell->lblMessage, cell->lblTimeDate, cell->lblName, cell->lblNameFirstLetter})
        EXPECT_EQ(label.lock()->text(), "");
}

TEST(MessageCellsTest, PicturesAreSetLaterAndOnlyOnTheCellStillShowingTheirMessage) {
    testing::TestEnvironment env;
    MessageTable messages;
    auto picture = fullRow();
    auto agentPicture = picture;
    // A distinct tempChatId gives the agent row its own message key, so the two pictures are not
    // treated as one message.
    agentPicture.tempChatId = "T-2";
    messages.show({rowOf<ConversationCellImageLoginUser>(picture, false),
                   rowOf<ConversationCellImageNoLoginUser>(agentPicture)});
    auto own = messages.cell<ConversationCellImageLoginUser>(0);
    auto agent = messages.cell<ConversationCellImageNoLoginUser>(1);
    // Right after the fill no picture is set, because decoding happens later on a worker.
    EXPECT_EQ(own->ivImage.lock()->image(), nullptr);
    // Decoded on a worker, off the main loop.
    ASSERT_TRUE(env.loop().runUntil(
        [&] { return own->ivImage.lock()->image() && agent->ivImageView.lock()->image(); }, 10.0));
    auto shown = own->ivImage.lock()->image();
    // 2x2 is the size of the picture from localPictureText.
    EXPECT_EQ(shown->size(), (Image::Size{2, 2}));

    // Built again, the same message's picture is not decoded again.
    messages.show({rowOf<ConversationCellImageLoginUser>(picture, false)});
    env.runUntilIdle();
    // The same image object, compared by pointer, shows that the rebuilt row reused the earlier
    // decode.
    EXPECT_EQ(own->ivImage.lock()->image(), shown);

    // Reused for another message before the block ran: the first message's picture never shows.
    auto other = sparseRow();
    // Two fills in a row without running the loop: the first fill's work is still pending when the
    // cell switches to a row without files, and that work must then set nothing.
    messages.show({rowOf<ConversationCellImageLoginUser>(picture, false)});
    messages.show({rowOf<ConversationCellImageLoginUser>(other, false)});
    env.runUntilIdle();
    EXPECT_EQ(own->ivImage.lock()->image(), nullptr);
}

TEST(MessageCellsTest, ARemotePictureLoadsAndNeverLandsOnACellReusedMeanwhile) {
    testing::TestEnvironment env;
    // A 3x3 picture at 0x80 differs in size from the 2x2 local one, so the size tells which one
    // landed.
    Bytes pixels(3 * 3 * 4, 0x80);
    auto png = *Image::make(3, 3, pixels)->pngData();
    testing::LoopbackServer server;
    // The same scripted PNG answers both a.png and b.png under /files/.
    server.script("/files/", testing::LoopbackServer::Scripted{.contentType = "image/png",
                                                               .body = std::string(png.begin(), png.end())});
    auto remote = [&](std::string name, std::string id) {
        return ConversationsByUUID{.tempChatId = std::move(id),
                                   .files = std::vector<FileDataModel>{{.url = server.url("/files/" + name)}}};
    };
    MessageTable messages;
    messages.show({rowOf<ConversationCellImageNoLoginUser>(remote("a.png", "R-1"))});
    auto cell = messages.cell<ConversationCellImageNoLoginUser>(0);
    auto picture = cell->ivImageView.lock();
    ASSERT_TRUE(env.loop().runUntil([&] { return picture->image() != nullptr; }, 10.0));
    EXPECT_EQ(picture->image()->size(), (Image::Size{3, 3}));

    // Reused for a local picture while a remote one is still on its way: the local one stays.
    messages.show({rowOf<ConversationCellImageNoLoginUser>(remote("b.png", "R-2"))});
    env.runUntilIdle();
    auto local = fullRow();
    local.tempChatId = "L-1";
    messages.show({rowOf<ConversationCellImageNoLoginUser>(local)});
    ASSERT_TRUE(env.loop().runUntil([&] { return picture->image() != nullptr; }, 10.0));
    auto shown = picture->image();
    EXPECT_EQ(shown->size(), (Image::Size{2, 2}));
    // Waiting for the second request, then a further 0.3 of loop time, gives a late b.png response
    // the chance to land; the local picture must still be the one shown.
    env.loop().runUntil([&] { return server.requestCount() >= 2; }, 10.0);
    env.loop().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(picture->image(), shown);
}

TEST(MessageCellsTest, APictureThatCannotBeLoadedShowsAsFailedAndIsNotFetchedOnEveryRedraw) {
    testing::TestEnvironment env;
    testing::LoopbackServer server;
    // The server answers 404 with an HTML body, so there is no picture to decode.
    server.script("/files/", testing::LoopbackServer::Scripted{.status = 404, .contentType = "text/html", .body = "<html/>"});
    const ConversationsByUUID row{.tempChatId = "R-404",
                                  .files = std::vector<FileDataModel>{{.url = server.url("/files/gone.png")}}};
    MessageTable messages;
    // Two rows of the same address: one fetch.
    messages.show({rowOf<ConversationCellImageNoLoginUser>(row), rowOf<ConversationCellImageNoLoginUser>(row)});
    auto first = messages.cell<ConversationCellImageNoLoginUser>(0)->ivImageView.lock();
    auto second = messages.cell<ConversationCellImageNoLoginUser>(1)->ivImageView.lock();
    ASSERT_TRUE(env.loop().runUntil([&] { return first->image() && second->image(); }, 10.0));
    EXPECT_EQ(first->image(), failedPicture());
    EXPECT_EQ(second->image(), failedPicture());
    for (int redraw = 0; redraw < 3; ++redraw) {
        messages.show({rowOf<ConversationCellImageNoLoginUser>(row)});
        env.runUntilIdle();
        EXPECT_EQ(messages.cell<ConversationCellImageNoLoginUser>(0)->ivImageView.lock()->image(), failedPicture());
    }
    // Two rows plus three redraws make one request and one log line, so the failure is remembered
    // instead of fetched again.
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(env.logLinesEqualTo("A picture could not be loaded: the server answered 404 without a picture"), 1u);
}

TEST(MessageCellsTest, DownloadOverlayFollowsTheMessage) {
    testing::TestEnvironment env;
    MessageTable messages;
    auto downloading = fullRow();
    auto done = fullRow();
    done.isDownloading = false;
    messages.show({rowOf<ConversationCellFileNonLoginUser>(downloading, DocumentKind::pdf),
                   rowOf<ConversationCellFileNonLoginUser>(done, DocumentKind::pdf)});
    auto shown = messages.cell<ConversationCellFileNonLoginUser>(0);
    auto hidden = messages.cell<ConversationCellFileNonLoginUser>(1);
    // isDownloading true shows both the overlay and the download icon, with the download indicator
    // image; on the false row both are hidden.
    EXPECT_FALSE(shown->downloaduiView.lock()->isHidden());
    EXPECT_FALSE(shown->ivDownload.lock()->isHidden());
    EXPECT_EQ(shown->ivDownload.lock()->image(), downloadIndicatorImage());
    EXPECT_TRUE(hidden->downloaduiView.lock()->isHidden());
    EXPECT_TRUE(hidden->ivDownload.lock()->isHidden());
}

} // namespace
} // namespace zorvane
