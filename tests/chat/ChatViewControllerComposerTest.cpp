#include "ChatScreenFixture.h"

#include "entry/WidgetFiles.h"
#include "support/ReadOnlyFolder.h"

#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "support/ViewSearch.h"

#include <boost/json/parse.hpp>

#include <algorithm>

namespace zorvane {
namespace {

class ChatComposerTest : public testing::ChatScreenTest {
  protected:
    TextView& input() {
        auto field = screen->msgTextField.lock();
        EXPECT_TRUE(field);
        return *field;
    }
    // The customer types `text` and taps Send.
    void typeAndSend(const std::string& text) {
        if (!text.empty()) input().userTypes(text);
        auto button = screen->sendButton.lock();
        ASSERT_TRUE(button);
        button->simulateTap();
    }
    // (type, message, tempChatId) of every "NewChat" sent so far.
    std::vector<std::vector<std::string>> newChats(const testing::RecordingHubConnection& hub) const {
        return newChatFields(hub, {"type", "message", "tempChatId"});
    }
    bool isHidden(const std::weak_ptr<View>& view) const {
        auto shown = view.lock();
        EXPECT_TRUE(shown);
        return shown && shown->isHidden();
    }
};

TEST_F(ChatComposerTest, SendWithAnEmptyInputOnlyAsksForAMessage) {
    open();
    auto hub = connectAndOpen();
    typeAndSend("");
    EXPECT_TRUE(windowShows("Please type a message"));
    EXPECT_TRUE(hub->calls().empty());
    EXPECT_TRUE(rowContents().empty());
    EXPECT_TRUE(store->getAllConversation("CONV").empty());
    EXPECT_TRUE(screen->tempChatId.empty());
}

TEST_F(ChatComposerTest, TheTypedTextGoesOutUnchangedUnderANewIdAndLeavesTheInputEmptyWithSendShown) {
    open();
    auto hub = connectAndOpen();
    input().userTypes("   ");
    hub->clearCalls();
    typeAndSend("");
    const auto firstId = screen->tempChatId;
    ASSERT_FALSE(firstId.empty());
    EXPECT_EQ(newChats(*hub), (std::vector<std::vector<std::string>>{{"text", "   ", firstId}}));
    EXPECT_EQ(hub->calls().size(), 1u); // emptying the input is no typing
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"   "}));
    EXPECT_EQ(input().text(), "");
    EXPECT_FALSE(input().isFirstResponder());
    EXPECT_FALSE(isHidden(screen->viewSendButton));
    EXPECT_TRUE(isHidden(screen->viewRecordButton));

    typeAndSend("again");
    EXPECT_NE(screen->tempChatId, firstId);
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"again", "   "}));
}

TEST_F(ChatComposerTest, TheBusinessHoursMessageGoesFirstAndTheTypedTextsFollowASecondLaterInOrder) {
    auto& chat = open();
    auto hub = connectAndOpen();
    CustomUserDefaultChat::sheard().saveIsResolved(true);
    chat.businessHoursMessage = "We are closed";
    chat.temppChatIdWelcomeMessage = "W1";
    chat.isTopicSecondTimeSelect = true;

    typeAndSend("hi");
    typeAndSend("there"); // typed during the second: waits behind "hi"
    hub->clearCalls();
    // The pre-message went out at once, without a row of its own; the texts are shown, stored and queued
    // at once, only their hub send waits.
    EXPECT_FALSE(chat.isTopicSecondTimeSelect);
    EXPECT_TRUE(chat.temppChatIdWelcomeMessage.empty());
    EXPECT_EQ(input().text(), "");
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"there", "hi"}));
    EXPECT_EQ(store->getAllUnSendNewChats().size(), 3u);
    env.advance(0.9);
    EXPECT_TRUE(hub->calls().empty());
    env.advance(0.1);
    const auto sent = newChats(*hub);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][1], "hi");
    EXPECT_EQ(sent[1][1], "there");
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"there", "hi"}));

    hub->clearCalls();
    typeAndSend("later"); // the resolved flag is cleared: no second pre-message
    EXPECT_EQ(newChats(*hub), (std::vector<std::vector<std::string>>{{"text", "later", chat.tempChatId}}));
}

TEST_F(ChatComposerTest, ThePreMessageIsSentAheadOfTheTextBeforeTheWait) {
    auto& chat = open();
    auto hub = connectAndOpen();
    CustomUserDefaultChat::sheard().saveIsResolved(true);
    chat.businessHoursMessage = "We are closed";
    chat.temppChatIdWelcomeMessage = "W1";
    typeAndSend("hi");
    EXPECT_EQ(newChats(*hub), (std::vector<std::vector<std::string>>{{"welcomeMessage", "We are closed", "W1"}}));
    chat.close(); // a closed screen sends nothing more
    env.advance(2);
    EXPECT_EQ(newChats(*hub).size(), 1u);
    // The text was kept at Send: the next opening sends it from the queue.
    std::vector<std::string> queued;
    for (const auto& message : store->getAllUnSendNewChats()) queued.push_back(message.message.value_or(""));
    EXPECT_EQ(queued, (std::vector<std::string>{"We are closed", "hi"}));
    const auto stored = store->getAllConversation("CONV");
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](const auto& row) { return row.content == "hi"; }), 1);
}

TEST_F(ChatComposerTest, WithoutAllThreeConditionsOnlyTheTypedTextGoesOutAtOnce) {
    struct Case {
        const char* name;
        bool resolved;
        bool topicsLoaded;
        const char* businessHoursMessage;
    };
    const Case cases[] = {
        {"not resolved", false, false, "We are closed"},
        {"topics loaded", true, true, "We are closed"},
        {"no business-hours message", true, false, ""},
    };
    auto& chat = open();
    auto hub = connectAndOpen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hub->clearCalls();
        CustomUserDefaultChat::sheard().saveIsResolved(c.resolved);
        chat.topicsArrayList.assign(c.topicsLoaded ? 1 : 0, TopicDataModelClass{});
        chat.businessHoursMessage = c.businessHoursMessage;
        typeAndSend(c.name);
        EXPECT_EQ(newChats(*hub), (std::vector<std::vector<std::string>>{{"text", c.name, chat.tempChatId}}));
    }
}

TEST_F(ChatComposerTest, EditingSwitchesBetweenTheSendAndTheRecordButton) {
    auto& chat = open();
    chat.recordingView.lock()->setHidden(false);
    ASSERT_TRUE(input().userBeginsEditing());
    EXPECT_TRUE(isHidden(chat.recordingView));
    EXPECT_TRUE(isHidden(chat.viewRecordButton));
    EXPECT_FALSE(isHidden(chat.viewSendButton));

    input().resignFirstResponder(); // empty
    EXPECT_TRUE(isHidden(chat.recordingView));
    EXPECT_FALSE(isHidden(chat.viewRecordButton));
    EXPECT_TRUE(isHidden(chat.viewSendButton));

    input().userTypes("x");
    input().resignFirstResponder(); // not empty
    EXPECT_TRUE(isHidden(chat.viewRecordButton));
    EXPECT_FALSE(isHidden(chat.viewSendButton));
}

// A chat that speaks for nobody on a store withheld for whoever is presented next (one opened from a
// notification after a log-out the disk kept from the settings) could neither send what is typed (the server
// takes no text without an address) nor keep it: every way into the composer (a text, the attachment sheet,
// the camera, the microphone, the topics menu) takes nothing and says why, and the typed text stays in the
// input. A visitor's chat on a store of its own, and a customer's on a withheld one, take the text as before.
TEST_F(ChatComposerTest, AChatForNobodyOnAWithheldStoreTakesNothingAndSaysWhy) {
    const std::string typed = "Typed here";
    const std::string why(ChatViewController::nobodySignedInText);
    const struct {
        const char* name;
        std::string email;
        bool withheld;
        bool takes;
    } cases[] = {
        {"nobody, the store withheld", "", true, false},
        {"a visitor, on a store of their own", "", false, true},
        {"a customer, the store withheld", "ayla@example.com", true, true},
    };
    const auto path = std::filesystem::path(env.documents().path()) / std::string(FileManager::storeFileName);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CustomUserDefaultChat::sheard().saveCustomerEmail(c.email);
        if (c.withheld) store->withholdFile();
        auto& chat = open();
        auto hub = connectAndOpen();
        typeAndSend(typed);
        env.runUntilIdle();
        EXPECT_EQ(windowShows(why), !c.takes);
        if (c.takes) {
            EXPECT_EQ(rowContents(), std::vector<std::string>{typed});
            EXPECT_EQ(newChats(*hub),
                      (std::vector<std::vector<std::string>>{{"text", typed, chat.tempChatId}}));
        } else {
            EXPECT_TRUE(rowContents().empty());
            EXPECT_EQ(input().text(), typed) << "the typed text was not left in the input";
            chat.topicsArrayList.assign(1, TopicDataModelClass{.name = "Billing"});
            const auto tap = [&](const std::shared_ptr<Button>& button) {
                ASSERT_TRUE(button);
                button->sendActions(Control::touchUpInside);
            };
            const std::pair<const char*, std::function<void()>> ways[] = {
                {"the attachment sheet", [&] { tap(testing::findButton(chat.view(), "\xF0\x9F\x93\x8E")); }},
                {"the camera", [&] { tap(testing::findButton(chat.view(), "\xF0\x9F\x93\xB7")); }},
                {"the microphone", [&] { tap(testing::findButton(chat.view(), "\xF0\x9F\x8E\xA4")); }},
                {"the recording's toggle", [&] { chat.recordButtonTapped(); }},
                {"the topics menu", [&] { tap(chat.btnTopicMenu.lock()); }},
            };
            for (const auto& [way, take] : ways) {
                SCOPED_TRACE(way);
                // The toast before has gone.
                env.advance(3);
                ASSERT_FALSE(windowShows(why));
                take();
                env.runUntilIdle();
                EXPECT_TRUE(windowShows(why));
                EXPECT_FALSE(chat.presentedViewController());
                EXPECT_FALSE(chat.isRecordingAudio());
                EXPECT_TRUE(rowContents().empty());
            }
            // Typing notices go, as they do for a visitor; no message.
            for (const auto& call : hub->calls())
                EXPECT_EQ(call.method, "IndicateTyping") << "sent for nobody: " << call.arguments;
        }
        chat.close();
        screen.reset();
        StoreConnection::release(path.string());
        env.advance(3);
    }
}

// A customer's text that the store cannot keep (withheld while a change of owner waits) is held and sent, and kept
// on disk beside the customer's files for a later start; where the disk takes nothing there either, the screen
// says that it is kept only while the chat stays open, and sends it all the same.
TEST_F(ChatComposerTest, ATextNeitherTheStoreNorTheDiskKeepsSaysItIsKeptOnlyWhileTheChatStaysOpen) {
    const std::string why(ChatViewController::keptWhileOpenText);
    const auto documents = std::filesystem::path(env.documents().path());
    const auto path = documents / std::string(FileManager::storeFileName);
    for (const bool diskTakesIt : {true, false}) {
        SCOPED_TRACE(diskTakesIt ? "kept on disk" : "kept nowhere but in memory");
        const std::string typed = diskTakesIt ? "Kept beside my files" : "Kept while open";
        CustomUserDefaultChat::sheard().saveCustomerEmail("ayla@example.com");
        store->withholdFile();
        std::optional<testing::ReadOnlyFolder> refusing;
        if (!diskTakesIt) {
            std::filesystem::remove_all(documents / std::string(outgoingFolderName));
            refusing.emplace(documents, testing::ReadOnlyFolder::Alone{});
            ASSERT_TRUE(refusing->made());
        }
        auto& chat = open();
        auto hub = connectAndOpen();
        typeAndSend(typed);
        env.runUntilIdle();
        EXPECT_EQ(windowShows(why), !diskTakesIt);
        EXPECT_EQ(newChats(*hub), (std::vector<std::vector<std::string>>{{"text", typed, chat.tempChatId}}));
        const auto records = heldSendRecords();
        EXPECT_EQ(records.size(), diskTakesIt ? 1u : 0u);
        if (!records.empty()) {
            EXPECT_EQ(records.front().first, chat.tempChatId);
        }
        chat.close();
        screen.reset();
        refusing.reset();
        std::filesystem::remove_all(documents / std::string(outgoingFolderName));
        StoreConnection::release(path.string());
        CustomerSession::endCurrent();
        env.advance(3);
    }
}

} // namespace
} // namespace zorvane
