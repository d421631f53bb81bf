/*
 * Checks how the application data folder is derived from XDG_DATA_HOME and HOME, and how
 * adoptApplicationDataDefaults fills in a FileManager documents root and a UserDefaults backend
 * under that folder. ScopedVariable sets an environment variable for one case and puts back what
 * was there before, so settings do not pass from one case or test to the next. The adoption tests
 * point XDG_DATA_HOME at a scratch folder, so everything the code creates lands inside it.
 */
#include "platform/foundation/ApplicationData.h"
#include "platform/foundation/FileDefaultsBackend.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/MemoryDefaultsBackend.h"
#include "platform/foundation/UserDefaults.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <sys/stat.h>

using namespace zorvane;
using zorvane::testing::ScratchDirectory;

namespace {

// Sets (or unsets, with none) an environment variable for the lifetime of the object.
class ScopedVariable {
  public:
    // The old value is copied into a string before setenv runs, because the pointer getenv
    // returned may not stay valid once the variable is changed.
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    // Restores the earlier value, or removes the variable if it was unset when the object was
    // made.
    ~ScopedVariable() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

const std::string program = "zorvane_platform_foundation_tests";

TEST(ApplicationData, FolderFollowsTheXdgRules) {
    struct Case {
        const char* what;
        std::optional<std::string> dataHome;
        std::optional<std::string> home;
        std::string expected;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME names it", "/srv/data", "/home/mina", "/srv/data/" + program},
        {"a relative XDG_DATA_HOME is ignored", "data", "/home/mina", "/home/mina/.local/share/" + program},
        {"an empty XDG_DATA_HOME is ignored", "", "/home/mina", "/home/mina/.local/share/" + program},
        {"without XDG_DATA_HOME, under the home folder", std::nullopt, "/home/mina",
         "/home/mina/.local/share/" + program},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop so each case's variables are restored before the next case sets
        // its own.
        ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedVariable home("HOME", c.home);
        // Only an absolute XDG_DATA_HOME is used; a relative or empty one falls back to
        // HOME/.local/share, and the program name is appended in both cases.
        EXPECT_EQ(applicationDataDirectory(), std::filesystem::path(c.expected));
    }
}

TEST(ApplicationData, WhatTheHostDidNotSetGoesToTheProgramsFolder) {
    ScratchDirectory scratch;
    ScopedVariable dataHome("XDG_DATA_HOME", scratch.path().string());
    const auto data = scratch.path() / program;

    FileManager files;
    UserDefaults defaults;
    EXPECT_EQ(adoptApplicationDataDefaults(files, defaults), data);
    EXPECT_EQ(files.documentsRoot(), data / "documents");
    struct stat info {};
    // ASSERT, because reading st_mode after a failed stat would compare a zeroed struct.
    ASSERT_EQ(::stat((data / "documents").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "documents hold personal data";
    // A value is set first because the settings file is checked only after a write.
    defaults.set("mina@example.test", "CustomerEmailPref");
    EXPECT_TRUE(std::filesystem::exists(data / "settings" / FileDefaultsBackend::defaultFileName));

    // A second program start reads what the first one kept.
    UserDefaults again;
    FileManager filesAgain;
    // New objects with no root and no backend, under the same XDG_DATA_HOME, stand for the next
    // start of the program.
    adoptApplicationDataDefaults(filesAgain, again);
    EXPECT_EQ(again.string("CustomerEmailPref"), "mina@example.test");
}

TEST(ApplicationData, WhatTheHostSetIsKept) {
    ScratchDirectory scratch;
    ScopedVariable dataHome("XDG_DATA_HOME", scratch.path().string());
    const auto data = scratch.path() / program;
    const auto own = scratch.path() / "own-documents";

    FileManager files;
    files.setDocumentsRoot(own);
    UserDefaults defaults;
    EXPECT_FALSE(defaults.hasChosenBackend());
    // With the documents root already set, only the defaults backend is adopted, so the data
    // folder is still returned.
    EXPECT_EQ(adoptApplicationDataDefaults(files, defaults), data) << "the defaults still had no place";
    EXPECT_EQ(files.documentsRoot(), own);
    EXPECT_FALSE(std::filesystem::exists(data / "documents"));
    EXPECT_TRUE(defaults.hasChosenBackend());

    // Both set (a memory store is a choice too): nothing is touched, nothing made.
    ScratchDirectory other;
    ScopedVariable otherHome("XDG_DATA_HOME", other.path().string());
    UserDefaults memory;
    memory.setBackend(std::make_shared<MemoryDefaultsBackend>());
    // nullopt means nothing was adopted, and no folder is created under the new XDG_DATA_HOME.
    EXPECT_EQ(adoptApplicationDataDefaults(files, memory), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(other.path() / program));
}

} // namespace
