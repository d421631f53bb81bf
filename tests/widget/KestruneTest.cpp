#include "chat/ChatScreenFixture.h"

#include "cells/VoiceMessageCell.h"
#include "entry/CustomerSession.h"
#include "entry/StoreHandover.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileDefaultsBackend.h"
#include "platform/hub/HubConnectionState.h"
#include "platform/ui/Button.h"
#include "platform/ui/ModalPresentationStyle.h"
#include "platform/ui/PresentationLog.h"
#include "platform/ui/TextView.h"
#include "store/Singleton.h"
#include "store/StoreConnection.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScopedFileSizeLimit.h"
#include "widget/Kestrune.h"

#include <filesystem>
#include <fstream>

namespace zorvane {
namespace {

using testing::ChatScreenTest;

// The entry with the chat screen's test services, presenting from a host screen in the key window.
class KestruneTest : public ChatScreenTest {
  protected:
    void SetUp() override {
        // The process's store, which log-out makes anew, is the one the screens use.
        store = Singleton::sharedInstance().myLocalChatDB;
        ChatScreenTest::SetUp();
        CustomUserDefaultChat::sheard().saveConversationUuID(std::nullopt);
        std::filesystem::remove(databasePath());
        entry.reset();
        entry.setChatServices(testServices());
        window->setRootViewController(host);
        window->makeKeyAndVisible();
    }

    void TearDown() override {
        if (auto live = entry.liveChatScreen()) live->close();
        entry.reset();
        ChatScreenTest::TearDown();
    }

    void presentWithIdentity() {
        entry.presentKestruneVC(host, "Noor Aziz", "noor@example.com", "+15550100", "35202-1234567-1", "FCM-NEW",
                                "CHANNEL-2");
    }

    // The identity `presentWithIdentity` gives, as stored.
    static void expectIdentityOfPresentWithIdentity() {
        const auto& settings = CustomUserDefaultChat::sheard();
        EXPECT_EQ(settings.getChannelId(), "CHANNEL-2");
        EXPECT_EQ(settings.getFcmToken(), "FCM-NEW");
        EXPECT_EQ(settings.getCustomerName(), "Noor Aziz");
        EXPECT_EQ(settings.getCustomerEmail(), "noor@example.com");
        EXPECT_EQ(settings.getCustomerPhoneNumber(), "+15550100");
        EXPECT_EQ(settings.getCustomerCnic(), "35202-1234567-1");
    }

    std::shared_ptr<ChatViewController> presented() const {
        return std::dynamic_pointer_cast<ChatViewController>(host->presentedViewController());
    }

    std::filesystem::path databasePath() const {
        return env.documents().path() / std::string(FileManager::storeFileName);
    }

    Kestrune& entry = Kestrune::shared();
    std::shared_ptr<ViewController> host = std::make_shared<ViewController>();
};

TEST_F(KestruneTest, PresentingStoresTheIdentityAndShowsANewFullScreenChatWithItsOwnConversation) {
    presentWithIdentity();
    auto chat = presented();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->modalPresentationStyle(), ModalPresentationStyle::fullScreen);
    EXPECT_TRUE(PresentationLog::shared().entries().back().animated);
    EXPECT_EQ(entry.liveChatScreen(), chat);

    auto& settings = CustomUserDefaultChat::sheard();
    expectIdentityOfPresentWithIdentity();
    const auto conversation = settings.getConversationUuID();
    EXPECT_EQ(conversation.size(), 36u);
    EXPECT_NE(conversation, ChatViewController::placeholderConversationUuID);
    EXPECT_TRUE(std::filesystem::exists(databasePath()));

    // The screen was made before the identity was stored: it has the device token stored before.
    EXPECT_EQ(chat->fcmtoken, "FCM");
    EXPECT_EQ(chat->conversationUuID, conversation);
    EXPECT_EQ(chat->customerName, "Noor Aziz");
    ASSERT_EQ(api->tokenRequests.size(), 1u);
    EXPECT_EQ(api->tokenRequests[0].channelId, "CHANNEL-2");
    auto hub = connect("SECRET-TOKEN");
    hub->open("CONNECTION-9");
    env.runUntilIdle();

    EXPECT_EQ(env.logLinesEqualTo("New Addition"), 1u);
    for (const auto* secret : {"Noor", "noor@example.com", "+15550100", "35202-1234567-1", "FCM-NEW", "FCM",
                               "CHANNEL-2", "SECRET-TOKEN", "CONNECTION-9", conversation.c_str()})
        EXPECT_FALSE(logMentions(secret)) << secret;
}

TEST_F(KestruneTest, ReopeningClosesTheScreenShownBeforeSoOnlyOneIsLive) {
    presentWithIdentity();
    std::weak_ptr<ChatViewController> first = presented();
    auto firstHub = connect();
    firstHub->open("CID-1");
    const auto conversation = CustomUserDefaultChat::sheard().getConversationUuID();

    entry.presentChatViewControllerFromNotification(host);
    EXPECT_TRUE(first.lock()->isClosed());
    EXPECT_EQ(firstHub->stopCount(), 1);
    env.runUntilIdle();
    auto second = presented();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first.lock());
    EXPECT_EQ(entry.liveChatScreen(), second);
    EXPECT_EQ(second->conversationUuID, conversation); // the stored conversation is reused
    env.advance(1);
    EXPECT_TRUE(first.expired());

    // Asked from the top screen, which is the chat itself: the new one is shown from the host.
    entry.presentChatViewControllerFromNotification(second);
    env.runUntilIdle();
    EXPECT_TRUE(second->isClosed());
    auto third = presented();
    ASSERT_TRUE(third);
    EXPECT_NE(third, second);
    EXPECT_EQ(entry.liveChatScreen(), third);
}

TEST_F(KestruneTest, TheBuiltInPlaceholderIsNeverTheConversationOpened) {
    CustomUserDefaultChat::sheard().saveConversationUuID(std::string(ChatViewController::placeholderConversationUuID));
    entry.presentChatViewControllerFromNotification(host);
    auto chat = presented();
    ASSERT_TRUE(chat);
    const auto conversation = CustomUserDefaultChat::sheard().getConversationUuID();
    EXPECT_NE(conversation, ChatViewController::placeholderConversationUuID);
    EXPECT_EQ(chat->conversationUuID, conversation);
}

TEST_F(KestruneTest, PresentingFromANotificationUsesTheStoredIdentityAndAfterLogOutANewConversation) {
    presentWithIdentity();
    const auto first = CustomUserDefaultChat::sheard().getConversationUuID();
    store->saveChatIntoData(true, 1, {.id = 1, .tempChatId = "a", .content = "hi", .conversationUid = first});
    const auto download = env.documents() / "ChatFiles" / "id1-a.pdf";
    std::filesystem::create_directories(download.parent_path());
    (void)std::filesystem::copy_file(databasePath(), download);

    entry.logOutUser();
    EXPECT_FALSE(std::filesystem::exists(download.parent_path())) << "the customer's downloads go too";
    EXPECT_EQ(CustomUserDefaultChat::sheard().getCustomerName(), "");
    EXPECT_EQ(CustomUserDefaultChat::sheard().getConversationUuID(), "");
    EXPECT_TRUE(store->getAllConversation(first).empty());
    EXPECT_TRUE(std::filesystem::exists(databasePath()));

    env.runUntilIdle();
    entry.presentChatViewControllerFromNotification(host);
    env.runUntilIdle();
    auto chat = presented();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->customerName, "");
    const auto second = CustomUserDefaultChat::sheard().getConversationUuID();
    EXPECT_EQ(second.size(), 36u);
    EXPECT_NE(second, first);
}

// A host that logs its customer out while the chat is shown (a session that expired in the host's app): the
// chat stays shown but is no longer the live screen and takes nothing more. A text typed into it, a message
// the server delivers and the clock running past every timer store nothing in the next customer's store and
// send nothing, on the old connection or a new one.
TEST_F(KestruneTest, LoggingOutWithTheChatShownLeavesItShownButInert) {
    presentWithIdentity();
    auto chat = presented();
    ASSERT_TRUE(chat);
    env.runUntilIdle();
    auto hub = connectAndOpen();
    const auto conversation = chat->conversationUuID;
    const auto hubsBefore = hubs.made().size();

    entry.logOutUser();
    EXPECT_EQ(presented(), chat) << "the log-out took the chat away";
    EXPECT_FALSE(entry.liveChatScreen());
    EXPECT_NE(hub->state(), HubConnectionState::connected);

    auto input = chat->msgTextField.lock();
    input->userBeginsEditing();
    input->userTypes("Typed after the log-out");
    chat->sendButton.lock()->simulateTap();
    hub->receive("ReceiveMessage", R"({"id":70,"content":"Still there?","type":"text","conversationUid":")" +
                                       conversation + R"("})");
    env.advance(120);
    env.runUntilIdle();
    EXPECT_TRUE(store->getAllConversation(conversation).empty());
    EXPECT_TRUE(store->getAllUnSendNewChats().empty());
    EXPECT_TRUE(hub->calls().empty()) << "sent after the log-out";
    EXPECT_EQ(hubs.made().size(), hubsBefore) << "connected again for the customer who left";
    EXPECT_TRUE(api->uploadRequests.empty());
}

// The stored customer is logged out when another one is presented, after the new screen was made: that screen
// still plays the new customer's voice messages, with a playback of the new customer's session.
TEST_F(KestruneTest, TheScreenOfAnotherCustomerPresentedPlaysTheirVoiceMessages) {
    ASSERT_NE(CustomUserDefaultChat::sheard().getCustomerEmail(), "noor@example.com");
    presentWithIdentity();
    auto chat = presented();
    ASSERT_TRUE(chat);
    env.runUntilIdle();
    auto hub = connectAndOpen();
    hub->receive("ReceiveMessage", R"({"id":71,"content":"voice","type":"file","conversationUid":")" +
                                       chat->conversationUuID +
                                       R"(","files":[{"url":"https://files.example/voice/71.m4a","type":"m4a"}]})");
    env.runUntilIdle();
    auto table = chat->chatTableView.lock();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->numberOfRows(0), 1);
    auto cell = std::dynamic_pointer_cast<VoiceMessageCell>(table->cellForRow({0, 0}));
    ASSERT_TRUE(cell) << "not drawn as a voice message";
    ASSERT_TRUE(cell->playback);
    EXPECT_FALSE(cell->playback->hasEnded()) << "it plays for the customer logged out";
    EXPECT_TRUE(cell->playback == VoicePlayback::shared()) << "not the playback of the session under way";
}

TEST_F(KestruneTest, ANotificationPresentsOnTheRootAtOnceWhenActiveAndNeverWithoutAKeyWindow) {
    entry.isAppLauncedFromKilledStateSetter(true);
    entry.handleRemoteNotification({{"aps", std::string("x")}}, Application::State::active);
    EXPECT_TRUE(presented());
    EXPECT_FALSE(entry.isAppLauncedFromKilledStateGetter());

    entry.liveChatScreen()->close();
    host->dismiss(false);
    env.runUntilIdle();
    Application::shared().setKeyWindow(nullptr);
    CustomUserDefaultChat::sheard().saveConversationUuID(std::nullopt);
    std::filesystem::remove(databasePath());
    entry.handleRemoteNotification({}, Application::State::background);
    Application::shared().setApplicationState(Application::State::background);
    entry.appDidFinishLaunching();
    Application::shared().setApplicationState(Application::State::active);
    env.runUntilIdle();
    EXPECT_FALSE(host->presentedViewController());
    EXPECT_EQ(CustomUserDefaultChat::sheard().getConversationUuID().size(), 36u); // still ensured
    EXPECT_TRUE(std::filesystem::exists(databasePath()));
}

TEST_F(KestruneTest, AnInactiveNotificationWaitsForTheFirstActivationAfterLaunchAndTheLatestOneWins) {
    auto& application = Application::shared();
    application.setApplicationState(Application::State::inactive);
    entry.isAppLauncedFromKilledStateSetter(true);
    entry.handleRemoteNotification({}, Application::State::inactive);
    entry.handleRemoteNotification({}, Application::State::inactive);
    EXPECT_FALSE(presented());

    application.setApplicationState(Application::State::active); // before the launch has finished
    env.runUntilIdle();
    EXPECT_FALSE(presented());
    EXPECT_TRUE(entry.isAppLauncedFromKilledStateGetter());

    application.setApplicationState(Application::State::inactive);
    entry.appDidFinishLaunching();
    application.setApplicationState(Application::State::active);
    env.runUntilIdle();
    auto chat = presented();
    ASSERT_TRUE(chat);
    EXPECT_FALSE(entry.isAppLauncedFromKilledStateGetter());
    EXPECT_EQ(api->tokenRequests.size(), 1u); // one screen started, the earlier one never did
    const auto presentations = PresentationLog::shared().entries().size();

    application.setApplicationState(Application::State::inactive);
    application.setApplicationState(Application::State::active);
    env.runUntilIdle();
    EXPECT_EQ(presented(), chat);
    EXPECT_EQ(PresentationLog::shared().entries().size(), presentations);

    // A presentation asked for meanwhile wins over one still waiting.
    application.setApplicationState(Application::State::inactive);
    entry.handleRemoteNotification({}, Application::State::inactive);
    entry.presentChatViewControllerFromNotification(host);
    env.runUntilIdle();
    auto latest = presented();
    ASSERT_TRUE(latest);
    EXPECT_NE(latest, chat);
    application.setApplicationState(Application::State::active);
    env.runUntilIdle();
    EXPECT_EQ(presented(), latest);
    EXPECT_EQ(entry.liveChatScreen(), latest);
}

// A log-out before the activation, whichever way in it comes, drops the presentation waiting for it: the
// screen made for the customer who left is never shown to whoever uses the app next. A notification after
// the log-out waits as before.
TEST_F(KestruneTest, ALogOutDropsTheNotificationPresentationWaitingForActivation) {
    auto& application = Application::shared();
    application.setApplicationState(Application::State::inactive);
    entry.appDidFinishLaunching();
    entry.handleRemoteNotification({}, Application::State::inactive);
    CustomUserDefaultChat::sheard().logOutChatUser();
    application.setApplicationState(Application::State::active);
    env.runUntilIdle();
    EXPECT_FALSE(presented());
    EXPECT_FALSE(entry.liveChatScreen());

    // A notification of the customer signed in now still waits, and a presentation refused meanwhile
    // leaves it waiting.
    application.setApplicationState(Application::State::inactive);
    entry.handleRemoteNotification({}, Application::State::inactive);
    EXPECT_FALSE(entry.presentKestruneVCResult(nullptr, "Noor Aziz", "noor@example.com", "+15550100",
                                               "35202-1234567-1", "FCM-NEW", "CHANNEL-2"));
    application.setApplicationState(Application::State::active);
    env.runUntilIdle();
    ASSERT_TRUE(presented());
    EXPECT_EQ(entry.liveChatScreen(), presented());
}

TEST_F(KestruneTest, PresentingWithTheOutcomeSaysWhyTheChatScreenCannotBeShown) {
    auto presentFrom = [&](const std::shared_ptr<ViewController>& from) {
        return entry.presentKestruneVCResult(from, "Noor Aziz", "noor@example.com", "+15550100",
                                             "35202-1234567-1", "FCM-NEW", "CHANNEL-2");
    };
    // No interface file for the chat screen: the reason, as the console line gives it, and nothing shown.
    const auto empty = env.documents().path() / "no-resources";
    std::filesystem::create_directories(empty);
    const auto resources = Bundle::library().root();
    Bundle::library().setRoot(empty);
    const std::string notLoaded = "Interface file not loaded: MainChat.storyboard.json: not in the bundle";
    auto missing = presentFrom(host);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().description(), notLoaded);
    EXPECT_EQ(env.logLinesEqualTo(notLoaded), 1u);
    EXPECT_FALSE(presented());
    EXPECT_FALSE(entry.liveChatScreen());

    // Nothing to present it from.
    Bundle::library().setRoot(resources);
    auto nowhere = presentFrom(nullptr);
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().description(),
              "The chat screen could not be presented from the host's view controller");
    EXPECT_FALSE(entry.liveChatScreen());

    // Presented: the same as without the outcome.
    EXPECT_TRUE(presentFrom(host));
    auto chat = presented();
    ASSERT_TRUE(chat);
    EXPECT_EQ(entry.liveChatScreen(), chat);
    EXPECT_EQ(CustomUserDefaultChat::sheard().getCustomerEmail(), "noor@example.com");
    // Replacing it counts as presented while the one before leaves.
    EXPECT_TRUE(presentFrom(host));
    EXPECT_TRUE(chat->isClosed());
    env.runUntilIdle();
    EXPECT_NE(presented(), chat);
    EXPECT_EQ(entry.liveChatScreen(), presented());
}

// A new chat screen that cannot be presented from where the host asks is refused before the shown chat is
// closed: the customer's chat stays shown, open and live, the outcome says why, and the identity stored is
// still the shown customer's, not the refused one's.
TEST_F(KestruneTest, PresentingAgainFromWhereNothingCanBeShownLeavesTheShownChatAsItWas) {
    auto detached = std::make_shared<ViewController>();
    const std::pair<std::shared_ptr<ViewController>, std::string> hosts[] = {
        {nullptr, "The chat screen could not be presented from the host's view controller"},
        {detached,
         "The chat screen could not be presented from the host's view controller, whose view is not in "
         "the window hierarchy"},
    };
    presentWithIdentity();
    auto chat = presented();
    ASSERT_TRUE(chat);
    env.runUntilIdle();
    auto& settings = CustomUserDefaultChat::sheard();
    const auto conversation = settings.getConversationUuID();
    for (const auto& [from, reason] : hosts) {
        SCOPED_TRACE(reason);
        auto refused = entry.presentKestruneVCResult(from, "Omar Farooq", "omar@example.com", "+15550199",
                                                     "42101-7654321-9", "FCM-OTHER", "CHANNEL-7");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().description(), reason);
        EXPECT_EQ(env.logLinesEqualTo(reason), 1u);
        env.advance(1);
        env.runUntilIdle();
        EXPECT_EQ(presented(), chat) << "the shown chat went";
        EXPECT_FALSE(chat->isClosed());
        EXPECT_FALSE(chat->isBeingDismissed());
        EXPECT_EQ(entry.liveChatScreen(), chat);
        expectIdentityOfPresentWithIdentity();
        EXPECT_EQ(settings.getConversationUuID(), conversation);
    }
}

// The store records whose it is and how far its rows reach, so that settings that lost them (the file taken by a
// token's removal on a full disk, then a kill) decide nothing: the same customer presented again keeps their
// rows and catches up from where they end; another address, or none after one, starts clean; a store made
// for a visitor (no address) is the next customer's, whoever it is.
TEST_F(KestruneTest, TheStoreSaysWhoseItIsWhateverTheSettingsLost) {
    const struct {
        std::string first;
        std::string next;
        bool keeps;
    } cases[] = {
        {"noor@example.com", " Noor@Example.COM", true},
        {"noor@example.com", "omar@example.com", false},
        {"noor@example.com", "", false},
        {"", "omar@example.com", true},
    };
    auto& settings = CustomUserDefaultChat::sheard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " then " + c.next);
        entry.logOutUser();
        entry.presentKestruneVC(host, "First", c.first, "", "", "FCM", "CHANNEL-2");
        env.runUntilIdle();
        const auto conversation = settings.getConversationUuID();
        ASSERT_TRUE(store->runInTransaction([&] {
            store->saveChatIntoData(true, 1, {.id = 41, .content = "Kept", .conversationUid = conversation});
        }));
        ASSERT_EQ(settings.getLastMessageId(), 41);

        UserDefaults::standard().setBackend(nullptr);
        entry.presentKestruneVC(host, "Next", c.next, "", "", "FCM", "CHANNEL-2");
        env.runUntilIdle();
        EXPECT_EQ(store->getAllConversation(conversation).size(), c.keeps ? 1u : 0u);
        EXPECT_EQ(settings.getLastMessageId(), c.keeps ? 41 : 0);
        EXPECT_EQ(store->recordedCustomer(), c.keeps && !c.first.empty() ? c.first : c.next);
    }
}

// A full disk keeps the customer's record out of a store that has none: the customer's rows stay (the settings
// still say whose they are), and the record is written by the store's retry once there is room (the main loop's
// commits leave it to the retry).
TEST_F(KestruneTest, AStoreThatCannotRecordItsCustomerKeepsTheirRowsAndRecordsThemOnceItCan) {
    entry.logOutUser();
    auto& settings = CustomUserDefaultChat::sheard();
    settings.saveCustomerEmail("noor@example.com");
    store->CreateChatDatabase();
    store->saveChatIntoData(true, 1, {.id = 7, .content = "Kept", .conversationUid = "C"});
    ASSERT_FALSE(store->recordedCustomer());
    {
        testing::ScopedFileSizeLimit full(64);
        presentWithIdentity();
        env.runUntilIdle();
        EXPECT_EQ(store->getAllConversation("C").size(), 1u);
        EXPECT_FALSE(store->recordedCustomer());
    }
    store->saveChatIntoData(true, 1, {.id = 8, .content = "Later", .conversationUid = "C"});
    env.advance(StoreConnection::retryDelay);
    EXPECT_TRUE(env.loop().runUntil([&] { return store->recordedCustomer() == "noor@example.com"; }, 10));

    UserDefaults::standard().setBackend(nullptr);
    entry.presentKestruneVC(host, "Omar Farooq", "omar@example.com", "", "", "FCM", "CHANNEL-2");
    env.runUntilIdle();
    EXPECT_TRUE(store->getAllConversation("C").empty());
}

// Whose a store is, when its record and the settings may both have been kept out by a full disk or a kill:
// the mark beside it decides, and changes hands by a rename. The record and the settings stand in only where
// there is no mark (a file of an earlier version); where nothing says whose it is, whoever is presented
// starts clean, with no conversation of anyone else's. Settings that name another customer are never the
// presented one's.
TEST_F(KestruneTest, TheMarkBesideTheStoreDecidesWhoseItIs) {
    const std::string noor = "noor@example.com";
    const std::string omar = "omar@example.com";
    enum class Mark { none, visitor, noor, both };
    const struct {
        const char* name;
        Mark mark;
        std::optional<std::string> record;
        std::optional<std::string> settings;
        bool holds;
        std::string presented;
        bool keeps;
    } cases[] = {
        {"a visitor's store, to a customer", Mark::visitor, "", "", true, omar, true},
        {"a visitor's store, settings and record gone", Mark::visitor, std::nullopt, std::nullopt, true, omar,
         true},
        {"a visitor's store, to a visitor", Mark::visitor, "", "", true, "", true},
        {"a customer's store whose settings and record still say visitor", Mark::noor, "", "", true,
         " Noor@Example.COM", true},
        {"the same, another customer", Mark::noor, "", "", true, omar, false},
        {"the same, a visitor", Mark::noor, "", "", true, "", false},
        {"the same, empty: nobody else's conversation", Mark::noor, "", "", false, omar, false},
        {"a customer's store whose settings name another", Mark::noor, omar, omar, true, noor, true},
        {"an earlier version's, recording the customer", Mark::none, noor, std::nullopt, true, noor, true},
        {"the same, another customer", Mark::none, noor, std::nullopt, true, omar, false},
        {"an earlier version's, only the settings name the customer", Mark::none, std::nullopt, noor, true, noor,
         true},
        {"an earlier version's, naming nobody", Mark::none, "", "", true, omar, false},
        {"the same, empty: nobody else's conversation", Mark::none, std::nullopt, "", false, omar, false},
        {"marks that disagree", Mark::both, noor, noor, true, noor, false},
    };
    const auto& files = FileManager::defaultManager();
    auto& settings = CustomUserDefaultChat::sheard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        entry.logOutUser();
        ASSERT_EQ(readStoreMark(files).kind, StoreMark::Kind::visitor) << "log-out leaves a store nobody wrote in";
        ASSERT_TRUE(removeStoreMarks(files));
        store->CreateChatDatabase();
        if (c.record) ASSERT_TRUE(store->recordCustomer(*c.record));
        if (c.mark == Mark::visitor || c.mark == Mark::both) ASSERT_TRUE(markStoreFor(files, {}));
        if (c.mark == Mark::noor) ASSERT_TRUE(markStoreFor(files, CustomUserDefaultChat::addressDigest(noor)));
        if (c.mark == Mark::both)
            std::ofstream(databasePath().string() + "-customer-" + CustomUserDefaultChat::addressDigest(noor));
        if (c.holds) store->saveChatIntoData(true, 1, {.id = 41, .content = "Kept", .conversationUid = "C"});
        if (c.settings) {
            settings.saveCustomerEmail(*c.settings);
            settings.saveConversationUuID("C");
        }
        CustomerSession::endCurrent(); // a new process: this session took no store

        entry.presentKestruneVC(host, "Next", c.presented, "", "", "FCM", "CHANNEL-2");
        env.runUntilIdle();
        EXPECT_EQ(!store->getAllConversation("C").empty(), c.keeps && c.holds);
        // Settings written for another customer are never this one's, even where the store is.
        if (c.settings)
            EXPECT_EQ(settings.getConversationUuID() == "C",
                      c.keeps && !CustomUserDefaultChat::isAnotherCustomersAddress(*c.settings, c.presented))
                << "whose conversation the screen writes in";
        const auto mark = readStoreMark(files);
        EXPECT_EQ(mark.kind, c.presented.empty() ? StoreMark::Kind::visitor : StoreMark::Kind::customer);
        EXPECT_EQ(mark.digest, CustomUserDefaultChat::addressDigest(c.presented));
    }
}

// The mark changes hands in one step, a rename, never a removal and a new file: a kill between those would
// leave the store with no mark, for the record and the settings to decide. A link to the mark made before a
// change of hands is a link to the mark after it.
TEST_F(KestruneTest, TheMarkChangesHandsByARename) {
    const auto markOf = [&](const std::string& email) {
        const auto digest = CustomUserDefaultChat::addressDigest(email);
        return std::filesystem::path(databasePath().string() +
                                     (digest.empty() ? "-visitor" : "-customer-" + digest));
    };
    const auto witness = databasePath().parent_path() / "witness";
    entry.logOutUser();
    std::string owner;
    // A visitor's store taken by a customer, the customer's handed back to a visitor by a log-out, and taken
    // again.
    for (const std::string next : {"noor@example.com", "", "omar@example.com"}) {
        SCOPED_TRACE("to '" + next + "'");
        ASSERT_TRUE(std::filesystem::exists(markOf(owner)));
        std::filesystem::create_hard_link(markOf(owner), witness);
        entry.presentKestruneVC(host, "Next", next, "", "", "FCM", "CHANNEL-2");
        env.runUntilIdle();
        ASSERT_TRUE(std::filesystem::exists(markOf(next)));
        EXPECT_EQ(std::filesystem::hard_link_count(markOf(next)), 2u) << "the mark was made anew";
        std::filesystem::remove(witness);
        owner = next;
    }
}

// A customer's store, with their queued and failed texts, that an earlier run left marked theirs: a chat
// opened from a notification reads none of it, whoever the settings name. Settings that name another customer
// (a session that could not take the store wrote them) have it go at once, or once the disk allows. Settings
// that name nobody may be a refused log-out's or a full disk's loss (a forced log-out's), so the store is
// kept, unread, for whoever is presented next: another customer's presentation removes it. Settings that name
// the customer (the run ended with them signed in) open their own store: both texts are kept, and the queued
// one is sent once.
TEST_F(KestruneTest, AChatOpenedFromANotificationNeverReadsAnotherCustomersStore) {
    const std::string queued = "Queued for Noor";
    const std::string failed = "Failed for Noor";
    const std::string noor = "noor@example.com";
    const std::string omar = "omar@example.com";
    const struct {
        const char* name;
        std::string settings;
        bool refusing;
        // The run ended with a log-out the disk refused; otherwise with the customer signed in.
        bool loggedOut;
    } cases[] = {
        {"settings naming nobody", "", false, true},
        {"settings naming another customer", omar, false, true},
        {"settings naming another customer, the disk refusing", omar, true, true},
        {"settings naming the customer", noor, false, false},
    };
    // The customer's texts as the store has them.
    const auto queuedLeft = [&] {
        const auto waiting = store->getAllUnSendNewChats();
        return std::ranges::count(waiting, std::optional(queued), &NewChatMessage::message);
    };
    const auto failedRows = [&](const std::string& conversation) {
        const auto rows = store->getAllConversation(conversation);
        return std::ranges::count_if(
            rows, [&](const auto& row) { return row.content == failed && row.isFailed == true; });
    };
    const auto timesSent = [&](const testing::RecordingHubConnection& hub) {
        return std::ranges::count_if(hub.calls(), [&](const auto& call) {
            return (call.method == "NewChat" || call.method == "BulkNewChat") &&
                   call.arguments.find(queued) != std::string::npos;
        });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        entry.logOutUser();
        presentWithIdentity();
        env.runUntilIdle();
        const auto conversation = CustomUserDefaultChat::sheard().getConversationUuID();
        store->SaveNewChatTemprory(1, NewChatMessage{.tempChatId = "Q",
                                                     .emailaddress = noor,
                                                     .message = queued,
                                                     .conversationUId = conversation});
        store->saveChatIntoData(false, 1,
                                {.tempChatId = "F",
                                 .content = failed,
                                 .type = "text",
                                 .conversationUid = conversation,
                                 .isFromWidget = true,
                                 .isFailed = true});
        ASSERT_EQ(queuedLeft(), 1);
        ASSERT_EQ(failedRows(conversation), 1);
        if (c.loggedOut) {
            testing::ReadOnlyFolder folder(env.documents().path(), testing::ReadOnlyFolder::Alone{});
            entry.logOutUser();
        }
        // What that run left: the customer's store and mark.
        ASSERT_TRUE(std::filesystem::exists(databasePath()));
        CustomerSession::endCurrent();
        abandonStoreHandover();
        StoreConnection::release(databasePath().string());
        CustomUserDefaultChat::sheard().saveCustomerEmail(c.settings);
        std::optional<testing::ReadOnlyFolder> folder;
        if (c.refusing) folder.emplace(env.documents().path(), testing::ReadOnlyFolder::Alone{});
        const auto tokenRequestsBefore = api->tokenRequests.size();
        entry.presentChatViewControllerFromNotification(host);
        env.runUntilIdle();
        if (!c.loggedOut) {
            EXPECT_EQ(queuedLeft(), 1) << "the customer's own queued text was not kept";
            EXPECT_EQ(failedRows(conversation), 1) << "the customer's own failed text was not kept";
            const auto chat = presented();
            ASSERT_TRUE(chat);
            const auto shown = chat->conversationArrayList.indexOfTempChatId("F");
            EXPECT_TRUE(shown && chat->conversationArrayList[*shown].isFailed == true)
                << "the failed text not shown";
            ASSERT_GT(api->tokenRequests.size(), tokenRequestsBefore);
            auto hub = connect();
            hub->open("CID-N");
            hub->completeInvocation();
            env.runUntilIdle();
            env.advance(1);
            env.runUntilIdle();
            EXPECT_EQ(timesSent(*hub), 1) << "the queued text was not sent once";
            EXPECT_EQ(readStoreMark(FileManager::defaultManager()).digest,
                      CustomUserDefaultChat::addressDigest(noor));
            continue;
        }
        EXPECT_EQ(queuedLeft(), 0) << "the customer's queued text read for another";
        EXPECT_EQ(failedRows(conversation), 0) << "the customer's failed text read for another";
        folder.reset();
        env.advance(1);
        env.runUntilIdle();
        const auto mark = readStoreMark(FileManager::defaultManager());
        if (c.settings.empty()) {
            EXPECT_EQ(mark.digest, CustomUserDefaultChat::addressDigest(noor)) << "not kept";
            EXPECT_EQ(queuedLeft(), 0);
            entry.presentKestruneVC(host, "Omar", omar, "", "", "FCM", "CHANNEL-2");
            env.runUntilIdle();
        }
        EXPECT_EQ(readStoreMark(FileManager::defaultManager()).digest,
                  CustomUserDefaultChat::addressDigest(omar));
        EXPECT_EQ(queuedLeft(), 0) << "the customer's queued text kept for another";
        EXPECT_EQ(failedRows(conversation), 0) << "the customer's failed text kept for another";
    }
}

// A customer's log-out that the settings folder kept from emptying the settings leaves them naming the
// customer who left, read as nobody's while the note of the log-out stays. Presented again, the customer
// takes the store and the settings back: a later program opened from a notification acts for them, in their
// conversation and on their store, not for nobody.
TEST_F(KestruneTest, ACustomerPresentedAgainAfterALogOutTheSettingsKeptIsTheOneANotificationActsFor) {
    const std::string noor = "noor@example.com";
    testing::ScratchDirectory settingsFolder;
    const auto newProgram = [&] {
        CustomerSession::endCurrent();
        UserDefaults::standard().setBackend(std::make_shared<FileDefaultsBackend>(settingsFolder.path()));
    };
    auto& settings = CustomUserDefaultChat::sheard();
    newProgram();
    presentWithIdentity();
    env.runUntilIdle();
    {
        testing::ReadOnlyFolder refusing(settingsFolder.path());
        ASSERT_TRUE(refusing.made());
        entry.logOutUser();
    }
    newProgram();
    ASSERT_EQ(settings.getCustomerEmail(), noor) << "the settings folder did not keep the log-out out";
    presentWithIdentity();
    env.runUntilIdle();
    const auto conversation = settings.getConversationUuID();
    store->saveChatIntoData(true, 1, {.id = 5, .content = "Noor's", .conversationUid = conversation});

    newProgram();
    entry.presentChatViewControllerFromNotification(host);
    env.runUntilIdle();
    auto chat = presented();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->customerEmail, noor) << "acted for nobody";
    EXPECT_EQ(settings.getCustomerEmail(), noor);
    EXPECT_EQ(chat->conversationUuID, conversation);
    EXPECT_EQ(chat->conversationArrayList.size(), 1u) << "the customer's conversation not shown";
    EXPECT_FALSE(store->isFileWithheld());
}

// After a log-out the settings folder kept from emptying the settings, a visitor is presented and types a text
// with the hub away: the settings cannot keep the visitor's conversation, and the next program reads the
// customer who left from them. Whichever way the chat opens next, it opens in the conversation the text was
// typed in, shows it there, and sends it once, in that conversation.
TEST_F(KestruneTest, AVisitorsTextTypedAfterALogOutTheSettingsKeptGoesInTheConversationItWasTypedIn) {
    const std::string text = "Typed by the visitor";
    const struct {
        const char* name;
        bool byNotification;
    } cases[] = {{"a visitor presented", false}, {"a chat opened from a notification", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScratchDirectory settingsFolder;
        const auto newProgram = [&] {
            if (auto live = entry.liveChatScreen()) live->close();
            CustomerSession::endCurrent();
            UserDefaults::standard().setBackend(std::make_shared<FileDefaultsBackend>(settingsFolder.path()));
        };
        newProgram();
        presentWithIdentity();
        env.runUntilIdle();
        std::string typedIn;
        {
            testing::ReadOnlyFolder refusing(settingsFolder.path());
            ASSERT_TRUE(refusing.made());
            entry.logOutUser();
            entry.presentKestruneVC(host, "", "", "", "", "FCM-NEW", "CHANNEL-2");
            env.runUntilIdle();
            auto chat = presented();
            ASSERT_TRUE(chat);
            typedIn = chat->conversationUuID;
            auto input = chat->msgTextField.lock();
            input->userBeginsEditing();
            input->userTypes(text);
            chat->sendButton.lock()->simulateTap();
            env.runUntilIdle();
        }

        newProgram();
        ASSERT_EQ(CustomUserDefaultChat::sheard().getCustomerEmail(), "noor@example.com")
            << "the settings folder did not keep the log-out out";
        if (c.byNotification) entry.presentChatViewControllerFromNotification(host);
        else entry.presentKestruneVC(host, "", "", "", "", "FCM-NEW", "CHANNEL-2");
        env.runUntilIdle();
        auto chat = presented();
        ASSERT_TRUE(chat);
        EXPECT_EQ(chat->conversationUuID, typedIn) << "opened in another conversation than the text's";
        EXPECT_EQ(std::ranges::count(chat->conversationArrayList, std::optional(text), &ConversationsByUUID::content), 1)
            << "the text is not shown";
        auto hub = connect();
        hub->open("CID-V");
        hub->completeInvocation();
        env.runUntilIdle();
        env.advance(10);
        env.runUntilIdle();
        std::vector<std::string> sentIn;
        for (const auto& call : hub->calls()) {
            if (call.method != "NewChat" && call.method != "BulkNewChat") continue;
            const auto arguments = boost::json::parse(call.arguments).as_array();
            const auto& items = call.method == "NewChat" ? arguments : arguments[0].as_array();
            for (const auto& item : items)
                if (item.as_object().at("message") == text.c_str())
                    sentIn.emplace_back(item.as_object().at("conversationUId").as_string());
        }
        EXPECT_EQ(sentIn, std::vector<std::string>{typedIn}) << "not sent once, in the conversation shown";
        if (auto live = entry.liveChatScreen()) live->close();
        env.advance(60);
        entry.logOutUser();
    }
}

// A visitor rates a resolution while the hub is away, and signs in as Noor while the documents folder refuses
// the handover: the store, and the rating in it, wait. Once the disk allows and the change is carried out, the
// rating goes in that run, once, for the visitor's resolution.
TEST_F(KestruneTest, AVisitorsPendingRatingGoesInTheRunTheirWaitingSignInCompletes) {
    entry.logOutUser();
    entry.presentKestruneVC(host, "", "", "", "", "FCM-NEW", "CHANNEL-2");
    env.runUntilIdle();
    auto visitors = presented();
    ASSERT_TRUE(visitors);
    const auto conversation = visitors->conversationUuID;
    auto hub = connect();
    hub->open("CID-V");
    hub->completeInvocation();
    env.runUntilIdle();
    hub->receive("ConversationStatusListener",
                 R"({"agentName":"A","notifyMessage":"","timestamp":"2024-03-05T14:07:09","isResolved":true,)"
                 R"("conversationUid":")" + conversation + R"(","conversationId":70})");
    hub->close();
    env.runUntilIdle();
    visitors->sendFeedbackData(4, "Quick and helpful", false);
    ASSERT_EQ(store->getAllPendingFeedbacks().size(), 1u);

    std::optional<testing::ReadOnlyFolder> refusing(std::in_place, env.documents().path(),
                                                    testing::ReadOnlyFolder::Alone{});
    ASSERT_TRUE(refusing->made());
    presentWithIdentity();
    env.runUntilIdle();
    ASSERT_TRUE(storeHandoverPending()) << "the sign-in did not wait";
    auto noors = connect();
    noors->open("CID-N");
    noors->completeInvocation();
    env.runUntilIdle();
    for (auto& request : std::exchange(api->historyRequests, {}))
        request.onSuccess(WebResponseConversationByUUID{.isSuccess = true, .totalPages = 1, .result = {}});
    env.runUntilIdle();
    const auto ratingsSent = [&] {
        std::vector<std::string> sent;
        for (const auto& call : noors->calls())
            if (call.method == "ConversationFeedback") sent.push_back(call.arguments);
        return sent;
    };
    EXPECT_TRUE(ratingsSent().empty()) << "sent while the store was withheld";

    refusing.reset();
    env.advance(1);
    env.runUntilIdle();
    ASSERT_FALSE(storeHandoverPending());
    env.advance(30);
    env.runUntilIdle();
    const auto sent = ratingsSent();
    ASSERT_EQ(sent.size(), 1u) << "the visitor's rating did not go once in the run the sign-in completed";
    const auto request = boost::json::parse(sent.front()).as_array()[0].as_object();
    EXPECT_EQ(request.at("conversationUid"), conversation.c_str());
    EXPECT_EQ(request.at("rating"), 4);
    EXPECT_EQ(request.at("feedback"), "Quick and helpful");
}

TEST_F(KestruneTest, CreateDatabaseKeepsAnExistingFileAndTheRestAnswerAsFixed) {
    entry.createDatabase();
    ASSERT_TRUE(std::filesystem::exists(databasePath()));
    store->saveChatIntoData(true, 1, {.id = 1, .tempChatId = "a", .content = "kept", .conversationUid = "C"});
    entry.createDatabase();
    EXPECT_EQ(store->getAllConversation("C").size(), 1u);
    EXPECT_EQ(env.logLinesEqualTo("New Addition"), 2u);

    EXPECT_FALSE(entry.isKestruneWidgetNotification({}));
    EXPECT_FALSE(entry.isKestruneWidgetNotification({{"conversationUid", std::string("C")}}));
    EXPECT_FALSE(entry.isAppLauncedFromKilledStateGetter());
    entry.isAppLauncedFromKilledStateSetter(true);
    EXPECT_TRUE(entry.isAppLauncedFromKilledStateGetter());
    EXPECT_EQ(&Kestrune::shared(), &entry);
}

} // namespace
} // namespace zorvane
