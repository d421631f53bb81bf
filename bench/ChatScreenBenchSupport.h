#pragma once

// What the chat screen's benchmarks share: a REST client and a hub connection that stay off the network, and a
// documents directory holding one stored conversation.

#include "chat/ChatViewController.h"
#include "client/ApiClient.h"
#include "entry/CustomUserDefaultChat.h"
#include "platform/foundation/FileManager.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/hub/HubConnectionState.h"
#include "platform/runloop/ScopedManualMainLoop.h"
#include "platform/sqlite/Database.h"
#include "platform/ui/TableView.h"
#include "records/ConversationsByUUID.h"
#include "store/DatabaseChat.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace zorvane::bench {

inline constexpr const char* conversationUid = "6f1c2b7a-3e4d-4c59-8a0b-1d2e3f4a5b6c";

// A REST client that never answers (start-up stays off the network), but for a history page when it has one.
class SilentApiClient final : public ApiClient {
  public:
    void getAccessTokenByChannelId(const std::string&, Success<WebResponnse>, Failure) override {}
    void getCustomerConversationsByEmail(std::int64_t, std::int64_t, const std::string&, std::int64_t,
                                         const std::string&, Success<WebResponseConversationByUUID> onSuccess,
                                         Failure) override {
        if (page) onSuccess(*page);
    }
    void getTopicByEmail(const std::string&, Success<WebResponseForTopics>, Failure) override {}
    void getOrganizationApi(Success<WebResponseForOrganization>, Failure) override {}
    void getIsValidateBusinessHourApi(const std::string&, std::int64_t, Success<WebResponseBusinessHours>,
                                      Failure) override {}

    std::optional<WebResponseConversationByUUID> page;
};

// An open hub connection that takes every call and never answers.
class OpenHubConnection final : public HubConnectionInterface {
  public:
    void start() override {}
    void stop() override {}
    HubConnectionState state() const override { return HubConnectionState::connected; }
    const std::optional<std::string>& connectionId() const override { return id_; }
    std::weak_ptr<HubConnectionDelegate> delegate() const override { return {}; }
    Result<void> sendArguments(const std::string&, boost::json::array arguments) override {
        benchmark::DoNotOptimize(arguments.size());
        return Result<void>::success();
    }
    void invokeArguments(const std::string&, boost::json::array, InvocationCompletion) override {}
    HubListenerHandle addListener(const std::string&, Listener) override { return {}; }

  protected:
    void failInvocationSoon(InvocationCompletion, Error) override {}

  private:
    std::optional<std::string> id_ = std::string("bench-connection");
};

inline std::string tempIdOf(std::int64_t id) {
    char text[40];
    std::snprintf(text, sizeof text, "%08llX-7A1B-4C2D-8E3F-0A1B2C3D4E5F", static_cast<unsigned long long>(id));
    return text;
}

// A documents directory with a store of `messages` messages of one conversation (`rowOf(n)` for n from
// `firstId`), and the settings of its customer.
struct StoredConversation {
    StoredConversation(std::int64_t messages, std::int64_t firstId,
                       const std::function<ConversationsByUUID(std::int64_t)>& rowOf)
        : size(messages) {
        // On a memory file system where there is one: the store's commits then cost what the engine does,
        // not what the disk does, and the sizes compare without the disk's noise.
        std::error_code error;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = (base / "zorvane-screen-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        select();
        store->CreateChatDatabase();
        store->runInTransaction([&] {
            for (std::int64_t n = 0; n < messages; ++n) store->saveChatIntoData(true, 1, rowOf(firstId + n));
        });
    }
    ~StoredConversation() {
        FileManager::defaultManager().setDocumentsRoot(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // Makes this the documents directory and the customer's settings.
    void select() {
        FileManager::defaultManager().setDocumentsRoot(dir);
        auto& settings = CustomUserDefaultChat::sheard();
        settings.saveChannelId("7b3e9c1a-04d2-4f86-a5e7-c19d3b62f850");
        settings.saveConversationUuID(std::string(conversationUid));
        settings.saveCustomerId(101);
        settings.saveCustomerEmail("mina@example.test");
        settings.saveCustomerName("Mina Okafor");
    }
    // Removes stored messages by server id (cid) range, with their attachments: the rows an iteration added.
    void forget(std::int64_t fromId, std::int64_t toId) {
        if (!database) {
            database = std::make_unique<Database>(store->databasePath);
            database->open();
        }
        database->executeUpdate("DELETE FROM CUSTOMERCONVERSATIONS WHERE cid BETWEEN ? AND ?",
                                {Value(fromId), Value(toId)});
        database->executeUpdate("DELETE FROM CUSTOMERCONVERSATIONFILES WHERE fid BETWEEN ? AND ?",
                                {Value(fromId), Value(toId)});
    }

    std::int64_t size;
    std::filesystem::path dir;
    std::shared_ptr<DatabaseChat> store = std::make_shared<DatabaseChat>();
    std::unique_ptr<Database> database;
};

// The benchmark's body for the store's own read of the whole conversation, the cost the screen is held to.
inline void readWholeConversation(benchmark::State& state, StoredConversation& conversation) {
    for (auto _ : state) {
        auto rows = conversation.store->getAllConversation(conversationUid);
        if (rows.size() != static_cast<std::size_t>(conversation.size)) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
}

// The loop is the shared one, the scoped manual loop of the benchmark.
inline ChatServices servicesFor(StoredConversation& conversation) {
    return ChatServices({.apiClient = std::make_shared<SilentApiClient>(), .store = conversation.store});
}

// The screen started on the stored conversation, its table showing a screenful, its connection open.
inline std::shared_ptr<ChatViewController> openScreen(StoredConversation& conversation, ScopedManualMainLoop& loop) {
    auto screen = ChatViewController::instantiate(servicesFor(conversation));
    if (!screen) return nullptr;
    (void)screen->view();
    loop.runUntilIdle();
    screen->chatHubConnection = std::make_shared<OpenHubConnection>();
    if (auto table = screen->chatTableView.lock()) table->setVisibleRange(0, 15);
    return screen;
}

} // namespace zorvane::bench
