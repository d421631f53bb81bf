// What start-up clears away of an earlier run: the copies of picked documents that no stored message or upload
// names, which nothing will ever read again.
#include "entry/WidgetFiles.h"
#include "platform/foundation/FileManager.h"
#include "store/DatabaseChat.h"
#include "store/Singleton.h"
#include "store/StoreConnection.h"
#include "support/TestEnvironment.h"
#include "widget/Kestrune.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zorvane {
namespace {

namespace fs = std::filesystem;

TEST(KestruneStartUpTest, StartUpRemovesTheCopiesOfPicksNeverSentAndKeepsThoseAMessageOrUploadNames) {
    testing::TestEnvironment env;
    auto& entry = Kestrune::shared();
    entry.reset();
    entry.createDatabase();
    auto store = Singleton::sharedInstance().myLocalChatDB;
    ConversationsByUUID row;
    row.tempChatId = "7c1e0d2a-row";
    row.content = "contract.pdf";
    row.type = "file";
    row.conversationUid = "CONV";
    store->saveChatIntoData(false, 1, row);
    store->saveUploadsInFlight({"7c1e0d2a-upload"}, "CONV");
    const auto outgoing = *ownWidgetFolder(FileManager::defaultManager(), outgoingFolderName);
    const auto copyOf = [&](const std::string& id) { return outgoing / id / "contract.pdf"; };
    const auto keep = [&](const std::string& id) {
        fs::create_directories(copyOf(id).parent_path());
        std::ofstream(copyOf(id)) << "%PDF-1.4";
    };
    for (const std::string id : {"7c1e0d2a-row", "7c1e0d2a-upload", "7c1e0d2a-unsent"}) keep(id);

    entry.appDidFinishLaunching();
    EXPECT_TRUE(fs::exists(copyOf("7c1e0d2a-row")));
    EXPECT_TRUE(fs::exists(copyOf("7c1e0d2a-upload")));
    EXPECT_FALSE(fs::exists(outgoing / "7c1e0d2a-unsent"));

    // A store that cannot say what it names keeps every copy.
    keep("7c1e0d2a-unsent");
    fs::remove(env.documents().path() / std::string(FileManager::storeFileName));
    StoreConnection::invalidateAll();
    entry.appDidFinishLaunching();
    EXPECT_TRUE(fs::exists(copyOf("7c1e0d2a-unsent")));
    entry.reset();
}

} // namespace
} // namespace zorvane
