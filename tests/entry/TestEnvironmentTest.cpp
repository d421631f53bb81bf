// The test environment itself: what a test changes in the process stays inside its environment.

#include "client/ApiClient.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/View.h"
#include "store/Singleton.h"
#include "support/TestEnvironment.h"
#include "toolkit/ToastManager.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace zorvane {
namespace {

using testing::TestEnvironment;

// Notes process-wide values first, checks that inside the environment the loop, clock, locale,
// documents root and chat database are replaced, then that afterwards each is back and every
// change made inside is undone.
TEST(TestEnvironmentTest, SharedObjectsAreFreshInsideAndPutBackAfterwards) {
    const std::string machineLocale = Locale::current().identifier();
    const std::string chatRoot = UtilsClassChat::sheard().baseUrlChat();
    const ApiClient* client = &ApiClient::sheard();
    const std::shared_ptr<DatabaseChat> store = Singleton::sharedInstance().myLocalChatDB;
    std::filesystem::path documents;
    int heard = 0;
    const auto listener = std::make_shared<int>(0);
    {
        // Sets a fixed start time, locale and zone for the environment's lifetime.
        TestEnvironment env({.start = Date(1000), .locale = "th_TH", .zone = "Asia/Bangkok"});
        EXPECT_EQ(&MainLoop::shared(), &env.loop());
        EXPECT_EQ(Date::now(), Date(1000));
        EXPECT_EQ(Locale::current().identifier(), "th_TH");
        documents = env.documents().path();
        EXPECT_EQ(FileManager::defaultManager().documentsRoot(), documents);
        // A fresh chat database, shared by the singleton and the store.
        EXPECT_NE(Singleton::sharedInstance().myLocalChatDB, store);
        EXPECT_EQ(CustomUserDefaultChat::sheard().dbChatObj, Singleton::sharedInstance().myLocalChatDB);

        UserDefaults::standard().set("t", "token");
        env.pointClientAt("http://127.0.0.1:9/");
        EXPECT_EQ(ApiClient::sheard().baseURLChat, "http://127.0.0.1:9/api");
        DatabaseChat::setPassphraseSetting("other");
        ClassRegistry::add<View>("ScratchView");
        ToastManager::shared().duration = 9;
        Application::shared().open("https://example.invalid");
        NotificationCenter::defaultCenter().addObserver(listener, "ping", nullptr,
                                                        [&](const Notification&) { ++heard; });
        NotificationCenter::defaultCenter().post("ping");
        EXPECT_EQ(heard, 1);
        Log::print("captured");
        EXPECT_EQ(env.log().lines(), std::vector<std::string>{"captured"});
    }
    EXPECT_NE(Date::now(), Date(1000));
    EXPECT_EQ(Locale::current().identifier(), machineLocale);
    // The scratch documents folder is deleted along with the environment.
    EXPECT_FALSE(std::filesystem::exists(documents));
    EXPECT_EQ(FileManager::defaultManager().documentsRoot(), std::nullopt);
    EXPECT_EQ(Singleton::sharedInstance().myLocalChatDB, store);
    EXPECT_FALSE(UserDefaults::standard().object("token"));
    EXPECT_EQ(UtilsClassChat::sheard().baseUrlChat(), chatRoot);
    EXPECT_EQ(&ApiClient::sheard(), client);
    // The passphrase setting returns to this fixed value.
    EXPECT_EQ(DatabaseChat::passphraseSetting(), "Pombrel7");
    EXPECT_FALSE(ClassRegistry::contains("ScratchView"));
    EXPECT_EQ(ToastManager::shared().duration, 2.0);
    EXPECT_TRUE(Application::shared().openedURLs().empty());
    NotificationCenter::defaultCenter().post("ping");
    EXPECT_EQ(heard, 1); // the observer went with the environment
}

// A second environment built while the first exists reports a non-fatal failure with this message.
TEST(TestEnvironmentTest, ASecondEnvironmentAtOnceIsAFailure) {
    EXPECT_NONFATAL_FAILURE(
        {
            TestEnvironment first;
            TestEnvironment second;
        },
        "a test environment exists already");
}

} // namespace
} // namespace zorvane
