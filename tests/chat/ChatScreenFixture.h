#pragma once

#include "chat/ChatViewController.h"
#include "client/ApiClient.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/CustomerSession.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MemoryDefaultsBackend.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "store/DatabaseChat.h"
#include "store/StoreConnection.h"
#include "support/RecordingHubConnection.h"
#include "support/TestEnvironment.h"
#include "support/ScratchDirectory.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvane::testing {

// Answers the chat screen's REST requests as the test says; only the token request is kept.
class StubApiClient : public ApiClient {
  public:
    struct TokenRequest {
        std::string channelId;
        Success<WebResponnse> onSuccess;
        Failure onFailure;
    };

    // History pages, kept to be answered by the test.
    struct HistoryRequest {
        std::int64_t pageNumber = 0;
        std::int64_t pageSize = 0;
        std::string conversationUId;
        std::int64_t customerId = 0;
        std::string email;
        Success<WebResponseConversationByUUID> onSuccess;
        Failure onFailure;
    };
    void getCustomerConversationsByEmail(std::int64_t pageNumber, std::int64_t pageSize,
                                         const std::string& conversationUId, std::int64_t customerId,
                                         const std::string& email, Success<WebResponseConversationByUUID> onSuccess,
                                         Failure onFailure) override {
        historyRequests.push_back(
            {pageNumber, pageSize, conversationUId, customerId, email, std::move(onSuccess), std::move(onFailure)});
    }
    std::vector<HistoryRequest> historyRequests;

    void getAccessTokenByChannelId(const std::string& channelId, Success<WebResponnse> onSuccess,
                                   Failure onFailure) override {
        tokenRequests.push_back({channelId, std::move(onSuccess), std::move(onFailure)});
    }

    std::vector<TokenRequest> tokenRequests;

    // The organisation, business-hours and topics requests, kept to be answered by the test.
    template <class Reply> struct Request {
        Success<Reply> onSuccess;
        Failure onFailure;
    };
    struct BusinessHoursRequest : Request<WebResponseBusinessHours> {
        std::string utcHours;
        std::int64_t dayIndex = 0;
    };
    struct TopicsRequest : Request<WebResponseForTopics> {
        std::string email;
    };

    void getOrganizationApi(Success<WebResponseForOrganization> onSuccess, Failure onFailure) override {
        organizationRequests.push_back({std::move(onSuccess), std::move(onFailure)});
    }
    void getIsValidateBusinessHourApi(const std::string& utcHours, std::int64_t dayIndex,
                                      Success<WebResponseBusinessHours> onSuccess, Failure onFailure) override {
        businessHoursRequests.push_back({{std::move(onSuccess), std::move(onFailure)}, utcHours, dayIndex});
    }
    void getTopicByEmail(const std::string& email, Success<WebResponseForTopics> onSuccess,
                         Failure onFailure) override {
        topicsRequests.push_back({{std::move(onSuccess), std::move(onFailure)}, email});
    }

    // Attachment uploads, kept to be answered by the test.
    struct UploadRequest {
        std::vector<UploadFilesDataModel> files;
        Success<MultiFilesResponseModel> onSuccess;
        Failure onFailure;
    };
    void uploadFilesNew(std::vector<UploadFilesDataModel> filesNew, Success<MultiFilesResponseModel> onSuccess,
                        Failure onFailure) override {
        uploadRequests.push_back({std::move(filesNew), std::move(onSuccess), std::move(onFailure)});
    }
    std::vector<UploadRequest> uploadRequests;

    std::vector<Request<WebResponseForOrganization>> organizationRequests;
    std::vector<BusinessHoursRequest> businessHoursRequests;
    std::vector<TopicsRequest> topicsRequests;
};

// The chat screen from the library's storyboard, in a key window, with a recording hub connection, a
// stub REST client, a real store in a scratch documents directory and the manual clock.
class ChatScreenTest : public ::testing::Test {
  protected:
    ChatScreenTest() = default;
    // For tests that drain the worker queues by hand.
    explicit ChatScreenTest(TestEnvironment::Options options) : env(options) {}

    void SetUp() override {
        store->CreateChatDatabase();
        auto& settings = CustomUserDefaultChat::sheard();
        settings.saveChannelId("CHANNEL");
        settings.saveConversationUuID("CONV");
        settings.saveCustomerId(12);
        settings.saveCustomerName("Ayla");
        settings.saveCustomerEmail("ayla@example.com");
        settings.saveOrganizationName("Acme");
        settings.setFcmToken("FCM");
    }

    void TearDown() override {
        if (screen) screen->close();
        screen.reset();
        env.advance(60);
    }

    // What the screen is given: the recording hub, the stub REST client, the store, `networkReachable`.
    // A fixture adds its own services on top.
    virtual ChatServices testServices() {
        return ChatServices({
            .hubConnectionFactory = hubs.function(),
            .apiClient = api,
            .store = store,
            .isConnectedToNetwork = [this] { return networkReachable; },
            .uuidGenerator = UUID::countingGenerator(1),
        });
    }

    // Loads the screen (its start-up runs).
    ChatViewController& open() {
        screen = ChatViewController::instantiate(testServices());
        EXPECT_TRUE(screen);
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        (void)screen->view();
        env.runUntilIdle();
        return *screen;
    }

    // The screen is closed, and the customer's session starts over as in a later process: only the store
    // remembers.
    void asALaterProcess() {
        screen->close();
        screen.reset();
        env.advance(60);
        CustomerSession::endCurrent();
        open();
    }

    // Answers the last token request with `token` and returns the connection it built.
    // Without a token request or a connection built from it the test cannot go on: it stops there with its
    // failure, and the other tests of the program still run.
    std::shared_ptr<RecordingHubConnection> connect(const std::string& token = "TOKEN") {
        answerToken(token);
        auto hub = hubs.last();
        if (::testing::Test::HasFatalFailure() || !hub) throw std::logic_error("no hub connection was built");
        return hub;
    }
    void answerToken(const std::string& token) {
        ASSERT_FALSE(api->tokenRequests.empty()) << "the screen asked for no token";
        api->tokenRequests.back().onSuccess(WebResponnse{.isSuccess = true, .result = token});
    }

    // Connects and opens with connection id `id`; the join is settled and the recorded calls cleared.
    std::shared_ptr<RecordingHubConnection> connectAndOpen(const std::string& id = "CID") {
        auto hub = connect();
        hub->open(id);
        hub->completeInvocation();
        env.runUntilIdle();
        hub->clearCalls();
        return hub;
    }

    std::vector<std::string> rowContents() const {
        std::vector<std::string> contents;
        for (const auto& row : screen->conversationArrayList) contents.push_back(row.content.value_or(""));
        return contents;
    }

    // The fields `keys` of every "NewChat" sent on `hub` so far, in order; a field that is absent or not
    // text is "".
    static std::vector<std::vector<std::string>> newChatFields(const RecordingHubConnection& hub,
                                                               std::initializer_list<const char*> keys) {
        std::vector<std::vector<std::string>> sent;
        for (const auto& call : hub.calls()) {
            if (call.method != "NewChat") continue;
            const auto arguments = boost::json::parse(call.arguments);
            const auto& record = arguments.as_array()[0].as_object();
            std::vector<std::string> fields;
            for (const char* key : keys) {
                auto* value = record.if_contains(key);
                fields.push_back(value && value->is_string() ? std::string(value->as_string()) : std::string());
            }
            sent.push_back(std::move(fields));
        }
        return sent;
    }

    // Whether a label in the window (a toast, say) shows `text`.
    bool windowShows(const std::string& text) const {
        std::vector<const View*> views{window.get()};
        while (!views.empty()) {
            const auto* view = views.back();
            views.pop_back();
            if (auto* label = dynamic_cast<const Label*>(view); label && label->text() == text) return true;
            for (const auto& sub : view->subviews()) views.push_back(sub.get());
        }
        return false;
    }

    bool logMentions(const std::string& text) const {
        const auto lines = log.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    // Documents directory, defaults, application, store connections and the console, fresh for each test.
    TestEnvironment env;
    CapturingSink& log = env.log();
    std::shared_ptr<DatabaseChat> store = std::make_shared<DatabaseChat>();
    std::shared_ptr<StubApiClient> api = std::make_shared<StubApiClient>();
    RecordingHubConnection::Factory hubs;
    bool networkReachable = true;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 375, 667});
    std::shared_ptr<ChatViewController> screen;
};

} // namespace zorvane::testing
