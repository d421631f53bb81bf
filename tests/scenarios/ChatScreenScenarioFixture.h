#pragma once

// The chat screen as a host shows it, with everything real behind it: the storyboard screen in a key
// window, the shared REST client over libcurl, the real hub client and the shared store, all against the
// local chat server in this process on a free loopback port with its agent answering within milliseconds.
//
// Network replies are waited for in bounded real time (`waitUntil`); the screen's own timers and delays
// (the 10 s flush, the 1 s rejoin, the client's reconnect delays, the banner) run on the manual clock and
// move only when a scenario advances it (`advanceUntil`). A scenario of another concern (history paging,
// topics, business hours) is a new TEST_F on this fixture, with the server seeded or configured as it needs.

#include "integration/ChatServerFixture.h"

#include "chat/ChatViewController.h"
#include "entry/CustomUserDefaultChat.h"
#include "platform/foundation/UUID.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/hub/HubConnectionState.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "store/DatabaseChat.h"
#include "store/Singleton.h"
#include "support/UtcSecondNow.h"
#include "widget/Kestrune.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorvane::testing {

class ChatScreenScenarioTest : public ChatServerTest {
  protected:
    // The customer the screen speaks for, and the conversation it starts under.
    static constexpr const char* customerEmail = "mina@example.test";
    static constexpr const char* customerName = "Mina Okafor";
    static constexpr const char* firstConversationUid = "3c9f6a52-7d1e-4b8a-9e25-6f0b1d4c8a73";
    // The route of the history pages.
    static constexpr const char* historyPath = "/api/Chat/GetCustomerConversationsByEmail";

    // What the server of a scenario runs with.
    virtual chatserver::ServerConfig serverConfig() const { return quietConfig(true); }
    // `config` with the server stamping its messages by the device's clock, as a device whose clock is right
    // sees it (the server otherwise stamps by real time, years after the manual clock's).
    chatserver::ServerConfig onTheDevicesClock(chatserver::ServerConfig config) {
        config.wallClock = [clock = &env.clock()] {
            return std::chrono::system_clock::time_point(std::chrono::milliseconds(
                static_cast<std::int64_t>(clock->now().timeIntervalSince1970() * 1000)));
        };
        return config;
    }
    // The organisation is open around the clock and offers no topics, so that a session is the messages
    // a scenario writes and the agent's answers alone (no greeting outside the hours, no topics menu).
    // Scenarios of those override it.
    virtual chatserver::ChatSeed serverSeed() const {
        auto seed = chatserver::ChatSeed::standard();
        for (int day = 0; day <= 6; ++day) seed.hours.setDay(day, chatserver::BusinessHours::Interval{0, 24 * 60});
        seed.topics.clear();
        return seed;
    }

    void SetUp() override {
        startServer(serverConfig(), 0, serverSeed());
        store().CreateChatDatabase();
        auto& settings = CustomUserDefaultChat::sheard();
        settings.saveChannelId(channel);
        settings.saveConversationUuID(std::string(firstConversationUid));
        settings.saveCustomerEmail(std::string(customerEmail));
        settings.saveCustomerName(std::string(customerName));
        settings.saveOrganizationName("Zorvane Support");
        settings.setFcmToken("device-token-1");
    }

    void TearDown() override {
        if (HasFailure())
            for (const auto& line : log.lines()) std::printf("  log: %s\n", line.c_str());
        if (screen) screen->close();
        // Lets the closing handshake finish, so the server's stop does not wait for it.
        if (server) waitUntil([&] { return server->hubConnectionCount() == 0; });
        env.advance(60); // transitions, toasts and delayed steps still under way end
        window->setRootViewController(nullptr);
        screen.reset();
        if (server) server->stop();
        env.runUntilIdle();
    }

    DatabaseChat& store() { return *Singleton::sharedInstance().myLocalChatDB; }

    // Shows the screen with the shared services: its start-up runs.
    ChatViewController& openScreen() {
        screen = ChatViewController::instantiate();
        EXPECT_TRUE(screen);
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        (void)screen->view();
        return *screen;
    }

    // Shows the screen and waits until it is online.
    // The server opens a new customer's conversation at the first history page, which the join may come
    // before: until that page has been answered, what an agent writes has no conversation to go to.
    ChatViewController& openOnline() {
        const auto pagesBefore = server->router().requestsTo(historyPath);
        openScreen();
        EXPECT_TRUE(waitUntil([&] { return isOnline(); })) << "the screen did not come online";
        waitUntil([&] { return server->router().requestsTo(historyPath) > pagesBefore; });
        return *screen;
    }

    // Closes the screen, as the customer leaves the chat, and lets go of it once its connection has gone.
    void closeAndLetGo() {
        screen->close();
        ASSERT_TRUE(waitUntil([&] { return server->hubConnectionCount() == 0; }));
        window->setRootViewController(nullptr);
        screen.reset();
        env.runUntilIdle();
    }

    // Closes the screen and opens it again, as the customer leaves the chat and comes back, and waits until
    // its first history page has answered.
    void reopen() {
        ASSERT_NO_FATAL_FAILURE(closeAndLetGo());
        openOnline();
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading && screen->totalpages > 0; }));
        env.runUntilIdle();
    }

    // The screen's connection is open and the server has taken its join.
    bool isOnline() const {
        return screen && screen->chatHubConnection &&
               screen->chatHubConnection->state() == HubConnectionState::connected &&
               joins() > 0;
    }

    // Joins the server has completed for the screen so far.
    std::size_t joins() const {
        std::size_t count = 0;
        for (const auto& line : log.lines())
            count += line.find("Broadcast invocation completed without errors") != std::string::npos;
        return count;
    }

    // Sends a text as the composer does; its provisional id.
    std::string send(const std::string& text) {
        const auto tempChatId = screen->generateUuID();
        screen->sendNewChat("text", text, {}, tempChatId, screen->conversationUuID, screen->channelId,
                            screen->fcmtoken, true);
        return tempChatId;
    }

    // Moves the manual clock `step` seconds at a time, up to `seconds`, waiting briefly in real time after
    // each step, until `done()` holds.
    bool advanceUntil(const std::function<bool()>& done, double seconds, double step = 1.0) {
        for (double moved = 0;; moved += step) {
            if (env.loop().runUntil(done, 0.05)) return true;
            if (moved >= seconds) return waitUntil(done);
            env.advance(step);
        }
    }

    // Lets `seconds` pass on the manual clock, a second at a time, with a moment of real time after each for
    // what the network brings.
    void letTimePass(int seconds) {
        for (int second = 0; second < seconds; ++second) {
            env.advance(1);
            env.loop().runUntil([] { return false; }, 0.02);
        }
    }

    // The host logs its customer out with the chat still shown (a session that expired in the host's app).
    // The screen stays shown: the host decides when it goes.
    void logOutWithTheChatShown() {
        Kestrune::shared().logOutUser();
        EXPECT_EQ(window->rootViewController(), screen) << "the log-out took the chat away";
    }

    // The host's own screen, in the window, that it presents the chat from (`presentFor`).
    std::shared_ptr<ViewController> showHost() {
        Kestrune::shared().reset();
        auto host = std::make_shared<ViewController>();
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        return host;
    }

    // The customer leaves the chat shown (as the demo quits), and the host presents it from `host` for the
    // customer `email` (none: not signed in); waits until it is online and joined again.
    void presentFor(const std::shared_ptr<ViewController>& host, const std::string& name, const std::string& email) {
        ASSERT_NO_FATAL_FAILURE(leaveTheChat());
        const auto joinsBefore = joins();
        ASSERT_NO_FATAL_FAILURE(presentWithoutWaiting(host, name, email));
        EXPECT_TRUE(advanceUntil([&] { return isOnline() && joins() > joinsBefore; }, 10)) << "not online";
        letTimePass(2);
    }
    // As `presentFor`, waiting for nothing once the screen is shown: a scenario that holds its join or its
    // first page sees what comes before.
    void presentWithoutWaiting(const std::shared_ptr<ViewController>& host, const std::string& name,
                               const std::string& email) {
        ASSERT_NO_FATAL_FAILURE(leaveTheChat());
        Kestrune::shared().presentKestruneVC(host, name, email, "", "", "device-token-1", channel);
        screen = Kestrune::shared().liveChatScreen();
        ASSERT_TRUE(screen);
    }
    // The customer leaves the chat shown, once its connection has gone.
    void leaveTheChat() {
        if (!screen) return;
        screen->close();
        ASSERT_TRUE(waitUntil([&] { return server->hubConnectionCount() == 0; }));
        screen.reset();
    }

    // How many messages with `text` the server holds in the conversation `conversationUid`.
    std::size_t serverCount(const std::string& conversationUid, const std::string& text) {
        const auto history = server->state().messagesAfter(conversationUid, 0);
        return static_cast<std::size_t>(
            std::count_if(history.begin(), history.end(), [&](const auto& m) { return m.content == text; }));
    }

    // The times the widget sent a message reading `content` for the server to keep ("NewChat", or in a
    // "BulkNewChat"), repeats included: the server keeps one row per provisional id, so only this shows a message
    // sent twice. The follow-up to the agent that each acknowledgement brings ("SendPrivateMessage") is apart.
    std::size_t timesSent(const std::string& content) const {
        const auto sent = server->state().sendsReceived().entries();
        return static_cast<std::size_t>(std::ranges::count_if(sent, [&](const auto& entry) {
            return entry.kind == chatserver::SendsReceived::Entry::Kind::hub && entry.method != "SendPrivateMessage" &&
                   entry.content.is(content);
        }));
    }
    // The uploads of the file sent under `tempChatId`, repeats included.
    std::size_t timesUploaded(const std::string& tempChatId) const {
        return server->state().sendsReceived().uploads(tempChatId);
    }

    // Another customer signs in, as a host does after a log-out: an identity and a conversation of their own.
    void signInAnotherCustomer() {
        ++customersSignedIn;
        auto& settings = CustomUserDefaultChat::sheard();
        settings.saveChannelId(channel);
        settings.saveConversationUuID(UUID::make().uuidString());
        settings.saveCustomerEmail("customer-" + std::to_string(customersSignedIn) + "@example.test");
        settings.saveCustomerName("Customer " + std::to_string(customersSignedIn));
        settings.saveOrganizationName("Zorvane Support");
    }
    int customersSignedIn = 0;

    // The row on the screen sent under `tempChatId`, if any.
    const ConversationsByUUID* row(const std::string& tempChatId) const {
        const auto index = screen->conversationArrayList.indexOfTempChatId(tempChatId);
        return index ? &screen->conversationArrayList[*index] : nullptr;
    }

    // The screen lists its rows as the store does, its own (the customer's new texts, the resolution rows)
    // included. `onlyStored`: rows the screen shows without storing them (the topics menu's prompt) are left
    // out.
    void expectShownInStoreOrder(bool onlyStored = false) {
        const auto keyOf = [](const ConversationsByUUID& row) {
            return row.id != 0 ? std::to_string(row.id) : row.tempChatId.value_or("");
        };
        std::vector<std::string> shown, stored;
        for (const auto& row : store().getAllConversation(screen->conversationUuID))
            stored.push_back(keyOf(row));
        for (const auto& row : screen->conversationArrayList)
            if (!onlyStored || std::find(stored.begin(), stored.end(), keyOf(row)) != stored.end())
                shown.push_back(keyOf(row));
        EXPECT_EQ(shown, stored);
    }
    void expectStoredRowsShownInStoreOrder() { expectShownInStoreOrder(true); }

    std::vector<std::string> screenContents() const {
        std::vector<std::string> contents;
        for (const auto& shown : screen->conversationArrayList) contents.push_back(shown.content.value_or(""));
        return contents;
    }

    // What the server holds of the screen's conversation, oldest first.
    std::vector<ConversationsByUUID> serverHistory() {
        return server->state().messagesAfter(screen->conversationUuID, 0);
    }

    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 375, 667});
    std::shared_ptr<ChatViewController> screen;
};

} // namespace zorvane::testing
