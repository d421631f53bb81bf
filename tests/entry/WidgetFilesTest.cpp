#include "entry/CustomUserDefaultChat.h"
#include "entry/WidgetFiles.h"

#include "platform/foundation/FileManager.h"
#include "support/ScratchDirectory.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zorvane {
namespace {

namespace fs = std::filesystem;

class WidgetFilesTest : public ::testing::Test {
  protected:
    void write(const fs::path& path, const std::string& text = "x") {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    testing::TestEnvironment env;
    const fs::path documents = env.documents().path();
};

TEST_F(WidgetFilesTest, LogOutRemovesTheWidgetsFoldersAndNothingElse) {
    const std::vector<fs::path> widgets = {documents / "ChatFiles" / "id7-invoice.pdf",
                                           documents / "Recordings" / "recording_20261212_101010.m4a",
                                           documents / "Previews" / "nested" / "page.pdf"};
    // The host's own files, some with names close to the widget's.
    const std::vector<fs::path> hosts = {documents / "notes.txt", documents / "ChatFilesBackup" / "a.pdf",
                                         documents / "Recordings.txt", documents / "photos" / "ChatFiles" / "b.png",
                                         documents / "sample.pdf"};
    for (const auto& path : widgets) write(path);
    for (const auto& path : hosts) write(path);
    // A widget folder that is only a link to a folder of the host's: the link goes, the host's folder stays.
    testing::ScratchDirectory elsewhere;
    write(elsewhere / "kept.txt");
    fs::remove_all(documents / "Recordings");
    fs::create_directory_symlink(elsewhere.path(), documents / "Recordings");

    CustomUserDefaultChat::sheard().logOutChatUser();

    for (const std::string name : {"ChatFiles", "Recordings", "Previews"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(documents / name))) << name;
    for (const auto& path : hosts) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::exists(elsewhere / "kept.txt"));
    EXPECT_TRUE(fs::exists(documents / std::string(FileManager::storeFileName)));
}

TEST_F(WidgetFilesTest, NothingIsRemovedWithoutADocumentsDirectoryOrWidgetFolders) {
    write(documents / "notes.txt");
    removeWidgetFiles(FileManager::defaultManager()); // no widget folder: nothing to do, nothing fails
    EXPECT_TRUE(fs::exists(documents / "notes.txt"));

    write(documents / "ChatFiles" / "a.pdf");
    FileManager::defaultManager().setDocumentsRoot(std::nullopt);
    removeWidgetFiles(FileManager::defaultManager());
    EXPECT_TRUE(fs::exists(documents / "ChatFiles" / "a.pdf"));
}

} // namespace
} // namespace zorvane
