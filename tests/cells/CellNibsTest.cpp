/*
 * Tests for the message cells' nibs: every kind is dequeued from a MessageTable under its reuse
 * identifier, each cell gives its bubble views their look once loaded, and a missing nib or image
 * returns null and writes an error line rather than crashing. Some looks are set only once the
 * table shows a cell, so that test shows rows through messages.show. The last test points a Bundle
 * at an empty scratch directory to cause the misses, then points the library's bundle at it.
 */
#include "cells/ActivityLoaderCell.h"
#include "cells/AudioPlayerNoLoginUserTVCell.h"
#include "cells/AudioPlayerTVCell.h"
#include "cells/CellClassRegistration.h"
#include "cells/CellImages.h"
#include "cells/ConversationCellFIleForLoginUser.h"
#include "cells/ConversationCellFileNonLoginUser.h"
#include "cells/ConversationCellImageLoginUser.h"
#include "cells/ConversationCellImageNoLoginUser.h"
#include "cells/ConversationLoginUserTableViewCell.h"
#include "cells/ConversationTableViewCellNoLoginUser.h"
#include "cells/SystemsTVCell.h"
#include "cells/CellTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Layer.h"
#include "platform/ui/StackView.h"
#include "support/TestEnvironment.h"
#include "toolkit/ColorPalette.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zorvane {
namespace {

TEST(CellNibsTest, EveryMessageCellComesFromItsNibUnderItsReuseIdentifier) {
    testing::TestEnvironment env;
    testing::MessageTable messages;
    // Every entry of messageCellNibs must come back as the class named like its nib, keep its
    // reuse identifier, and have been awoken from its nib exactly once.
    for (const auto& kind : messageCellNibs()) {
        SCOPED_TRACE(kind.nibName);
        auto cell = messages.table->dequeueReusableCell(kind.reuseIdentifier, {0, 0});
        ASSERT_TRUE(cell);
        EXPECT_EQ((*cell)->className(), kind.nibName);
        EXPECT_EQ((*cell)->reuseIdentifier(), kind.reuseIdentifier);
        EXPECT_EQ((*cell)->awakeFromNibCount(), 1);
    }
    // The loader cell is checked on its own: its activity indicator outlet must be connected.
    auto loader = messages.table->dequeueReusableCellAs<ActivityLoaderCell>("ActivityLoaderCell", {0, 0});
    ASSERT_TRUE(loader);
    EXPECT_TRUE((*loader)->activityIndicator.lock());
}

TEST(CellNibsTest, CellsGiveTheirBubblesTheirLookWhenLoaded) {
    testing::TestEnvironment env;
    testing::MessageTable messages;
    auto& table = *messages.table;
    // The null pointer only selects the cell type; the lambda dequeues that type under its own
    // reuse identifier and takes the cell out of the result.
    auto cell = [&]<class Cell>(Cell*) { return table.dequeueReusableCellAs<Cell>(Cell::reuseIdentifier, {0, 0}).value(); };

    // Own text: white, rounded at the bottom, a soft even shadow, not clipped.
    auto ownText = cell(static_cast<ConversationLoginUserTableViewCell*>(nullptr))->uiViewMessage.lock();
    EXPECT_EQ(ownText->backgroundColor(), Color::white());
    EXPECT_EQ(ownText->layer().cornerRadius(), 5);
    EXPECT_EQ(ownText->layer().maskedCorners(), Layer::minXMaxYCorner | Layer::maxXMaxYCorner);
    EXPECT_FALSE(ownText->clipsToBounds());
    EXPECT_EQ(ownText->layer().shadowOffset(), (Size{0, 0}));
    EXPECT_EQ(ownText->layer().shadowRadius(), 0.7);
    EXPECT_EQ(ownText->layer().shadowOpacity(), 0.3f);

    // Agent text: light blue, square at one corner, clipped; a gray round avatar.
    auto agentCell = cell(static_cast<ConversationTableViewCellNoLoginUser*>(nullptr));
    auto agentText = agentCell->uiViewMessage.lock();
    EXPECT_EQ(agentText->backgroundColor(), ColorPalette::bgMessage());
    EXPECT_EQ(agentText->layer().maskedCorners(), 13u);
    EXPECT_TRUE(agentText->clipsToBounds());
    EXPECT_EQ(agentText->layer().shadowOpacity(), 0.0f);
    EXPECT_EQ(agentCell->uiViewNameFirstLetter.lock()->backgroundColor(), Color::gray());
    EXPECT_EQ(agentCell->uiViewNameFirstLetter.lock()->layer().cornerRadius(), 20);

    // The shared container look: the message background colour on the layer, clipped to bounds,
    // corner radius 5.
    auto containerLook = [](View& view) {
        EXPECT_EQ(view.layer().backgroundColor(), ColorPalette::bgMessage());
        EXPECT_TRUE(view.clipsToBounds());
        EXPECT_EQ(view.layer().cornerRadius(), 5);
    };
    containerLook(*cell(static_cast<ConversationCellImageLoginUser*>(nullptr))->uiViewMain.lock());
    containerLook(*cell(static_cast<ConversationCellFileNonLoginUser*>(nullptr))->uiViewMain.lock());
    EXPECT_TRUE(cell(static_cast<ConversationCellFIleForLoginUser*>(nullptr))->uiViewMain.lock()->clipsToBounds());
    // The agent's image container and both voice bubbles get their look with the selection state, which the
    // table sets on every cell it shows: a dequeued cell not yet shown has none, a shown one has it untapped.
    EXPECT_FALSE(cell(static_cast<ConversationCellImageNoLoginUser*>(nullptr))->uiViewMainImage.lock()->clipsToBounds());
    // A file message with a png type and an empty url, and a voice message with a duration and an
    // m4a file, give the rows shown below.
    const ConversationsByUUID picture{.tempChatId = "P", .type = "file", .files = std::vector<FileDataModel>{{.url = "", .type = "png"}}};
    const ConversationsByUUID voice{.tempChatId = "V", .type = "file", .voiceDuration = "0:02",
                                    .files = std::vector<FileDataModel>{{.url = "https://example.invalid/v.m4a", .type = "m4a"}}};
    messages.show({testing::rowOf<ConversationCellImageNoLoginUser>(picture),
                   testing::rowOf<AudioPlayerTVCell>(voice, std::int64_t{1}),
                   testing::rowOf<AudioPlayerNoLoginUserTVCell>(voice, std::int64_t{2}, std::string_view("Org"))});
    // No row is selected, so every shown cell has its untapped state.
    EXPECT_FALSE(table.indexPathForSelectedRow());
    containerLook(*messages.cell<ConversationCellImageNoLoginUser>(0)->uiViewMainImage.lock());
    auto ownVoice = messages.cell<AudioPlayerTVCell>(1);
    EXPECT_FALSE(ownVoice->isSelected());
    EXPECT_TRUE(ownVoice->viewPlayer.lock()->clipsToBounds());
    EXPECT_EQ(ownVoice->viewPlayer.lock()->layer().cornerRadius(), 5);
    containerLook(*messages.cell<AudioPlayerNoLoginUserTVCell>(2)->viewPlayer.lock());

    auto box = cell(static_cast<SystemsTVCell*>(nullptr))->stackViewFeedback.lock();
    EXPECT_EQ(box->layer().cornerRadius(), 10);
    EXPECT_EQ(box->layer().borderWidth(), 0.5);
    EXPECT_EQ(box->layer().borderColor(), Color::rgb255(0x4E, 0x8C, 0xEC));
}

TEST(CellNibsTest, AMissingNibOrImageGivesAnErrorLineAndNoCrash) {
    testing::TestEnvironment env;
    testing::ScratchDirectory empty;
    Bundle bundle(empty.path());
    // The empty bundle holds no nib, so loading returns null and the log names the missing nib.
    EXPECT_EQ(loadCellNib("SystemsTVCell", bundle), nullptr);
    EXPECT_TRUE(env.logContains("SystemsTVCell"));

    EXPECT_EQ(loadImageFromPodBundle("tick", bundle), nullptr);
    EXPECT_EQ(loadImageFromPodBundle("tick", bundle), nullptr);
    // Two misses for the same name write the error line only once.
    EXPECT_EQ(env.logLinesEqualTo("Image \"tick\" not found in the library's bundle"), 1u);
    // Without a bundle argument the library's own bundle is searched, and it has the image.
    EXPECT_TRUE(loadImageFromPodBundle("tick"));

    // By resource file: only files at the bundle's root, and only images.
    EXPECT_TRUE(loadImageFromPodBundle("images/tick", "png") == nullptr);
    EXPECT_EQ(loadImageFromPodBundle("SystemsTVCell", "nib.json"), nullptr);
    // The library's tick image is copied to the scratch directory's root and the library bundle is
    // pointed there, so the lookup by name and extension finds it at the root.
    std::filesystem::copy_file(Bundle::library().image("tick")->path, empty / "tick.png");
    Bundle::library().setRoot(empty.path());
    EXPECT_TRUE(loadImageFromPodBundle("tick", "png"));
}

} // namespace
} // namespace zorvane
