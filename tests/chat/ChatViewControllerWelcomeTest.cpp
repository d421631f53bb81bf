/*
 * Checks how the chat screen handles three server replies: the organisation lookup made after
 * connecting, which fills the header and the stored names; the business-hours verdict, which
 * stores the welcome text and online flag and then asks for topics; and the topics reply, which
 * sets the resolved flag, the topic layout and a welcome row at the top of the list. Replies are
 * delivered by hand through the recorded requests' onSuccess and onFailure, so each test chooses
 * their order and repetition. The welcome row is stored locally but never sent on the hub, and it
 * is not added again while it is still the newest row.
 */
#include "OrganisationRepliesFixture.h"

#include "entry/UtilsClassChat.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace zorvane {
namespace {

using testing::OrganisationRepliesTest;

// Used as the verdict's message, and so as the welcome row's content.
constexpr const char* welcomeText = "We are closed, we answer tomorrow.";

TEST_F(OrganisationRepliesTest, TheTokenReplyAsksForTheOrganisationWhoseDisplayNameFillsTheHeader) {
    open();
    // The organisation is asked for only after connecting, not on opening.
    EXPECT_TRUE(api->organizationRequests.empty());
    connect();
    ASSERT_EQ(api->organizationRequests.size(), 1u);
    const auto header = screen->lblCompanyName.lock();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text(), "Acme"); // the stored name, until the reply

    auto& settings = CustomUserDefaultChat::sheard();
    // A failure reply leaves both the header and the stored organisation name unchanged.
    api->organizationRequests[0].onFailure(std::string("Optional(401)"));
    EXPECT_EQ(header->text(), "Acme");
    EXPECT_EQ(settings.getOrganizationName(), "Acme");

    // On success the header shows the display name, while the organisation name and the display
    // name are stored separately.
    api->organizationRequests[0].onSuccess(WebResponseForOrganization{
        .isSuccess = true, .result = OrganizationData{.orgName = "Acme Ltd", .displayname = "Acme Support"}});
    EXPECT_EQ(header->text(), "Acme Support");
    EXPECT_EQ(settings.getOrganizationName(), "Acme Ltd");
    EXPECT_EQ(settings.getDisplayName(), "Acme Support");

    // Without a display name the header line is cleared and the stored one removed.
    api->organizationRequests[0].onSuccess(
        WebResponseForOrganization{.isSuccess = true, .result = OrganizationData{.orgName = "Acme Ltd"}});
    EXPECT_EQ(header->text(), "");
    EXPECT_EQ(settings.getDisplayName(), "");
}

TEST_F(OrganisationRepliesTest, TheVerdictWritesTheWelcomeTextAndOnlineFlagAndAsksForTheTopics) {
    open();
    // The time string and the day index go into the request unchanged.
    screen->isBusinessHourValidation("2024-03-05 14:07:09", 2);
    ASSERT_EQ(api->businessHoursRequests.size(), 1u);
    EXPECT_EQ(api->businessHoursRequests[0].utcHours, "2024-03-05 14:07:09");
    EXPECT_EQ(api->businessHoursRequests[0].dayIndex, 2);

    // A failure, and a verdict without its text, change nothing and ask for no topics.
    api->businessHoursRequests[0].onFailure(std::nullopt);
    api->businessHoursRequests[0].onSuccess(
        WebResponseBusinessHours{.isSuccess = true, .result = BusinessHourModel{}});
    EXPECT_TRUE(api->topicsRequests.empty());
    EXPECT_EQ(screen->businessHoursMessage, "");
    EXPECT_TRUE(logMentions("Business hours request failed: nil"));

    // Only a verdict that carries a message stores it and asks for the topics, using the
    // customer's email.
    api->businessHoursRequests[0].onSuccess(WebResponseBusinessHours{
        .isSuccess = true, .result = BusinessHourModel{.message = welcomeText, .isOnline = true}});
    EXPECT_EQ(screen->businessHoursMessage, welcomeText);
    EXPECT_TRUE(screen->isOnline);
    ASSERT_EQ(api->topicsRequests.size(), 1u);
    EXPECT_EQ(api->topicsRequests[0].email, "ayla@example.com");

    // Asked for now: the loop's time, not the device's.
    screen->validateBusinessHoursNow();
    ASSERT_EQ(api->businessHoursRequests.size(), 2u);
    const auto& utils = UtilsClassChat::sheard();
    EXPECT_EQ(api->businessHoursRequests[1].utcHours, utils.getUTCTime());
    EXPECT_EQ(api->businessHoursRequests[1].dayIndex, utils.getDayIndex(env.loop().clock().now()));
}

TEST_F(OrganisationRepliesTest, TheTopicsReplySetsTheResolvedFlagTheLayoutAndTheWelcomeRow) {
    // Each case gives the resolved status and whether topics arrive, then the expected menu width,
    // the visibility of the menu, panel and composer, and whether a welcome row shows.
    struct Case {
        const char* name;
        bool status;
        bool hasTopics;
        double menuWidth;
        bool menuHidden, panelHidden, composerHidden, welcomeRow;
    };
    // A status of true is the case with no conversation open; then the welcome row shows, and with
    // topics the panel replaces the composer.
    const Case cases[] = {
        {"no topics, no conversation open", true, false, 0, true, true, false, true},
        {"no topics, conversation open", false, false, 0, true, true, false, false},
        {"topics, no conversation open", true, true, 0, true, false, true, true},
        // The menu button beside the composer; the panel and the composer stay as the scene has them.
        {"topics, conversation open", false, true, 20, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens under its own conversation id, taken from its name.
        CustomUserDefaultChat::sheard().saveConversationUuID(c.name);
        open();
        std::vector<TopicDataModelClass> topics;
        if (c.hasTopics) topics = {topic(1, "Billing"), topic(2, "Orders")};
        answerVerdictAndTopics(welcomeText, c.status, topics);

        EXPECT_EQ(CustomUserDefaultChat::sheard().getIsResolved(), c.status);
        EXPECT_EQ(screen->menuTopicCOnstantWidth.lock()->constant(), c.menuWidth);
        EXPECT_EQ(screen->btnTopicMenu.lock()->isHidden(), c.menuHidden);
        EXPECT_EQ(screen->ivTopicMenu.lock()->isHidden(), c.menuHidden);
        EXPECT_EQ(screen->uiViewTopics.lock()->isHidden(), c.panelHidden);
        EXPECT_EQ(screen->uiViewTypingAndTopicsLayout.lock()->isHidden(), c.composerHidden);
        EXPECT_EQ(screen->topicsArrayList.size(), c.hasTopics ? 2u : 0u);
        EXPECT_EQ(rowContents(),
                  c.welcomeRow ? std::vector<std::string>{welcomeText} : std::vector<std::string>{});
        // The topic collection is filled only in the case where the panel shows.
        if (c.hasTopics && c.status) EXPECT_EQ(screen->uiCvTopics.lock()->numberOfItems(0), 2);

        // Closed so the next case opens a fresh screen.
        screen->close();
    }
}

TEST_F(OrganisationRepliesTest, TheWelcomeRowIsTheOrganisationsStoredUnderAFreshIdAndNotSent) {
    open();
    auto hub = connectAndOpen();
    answerVerdictAndTopics(welcomeText, true);

    ASSERT_EQ(screen->conversationArrayList.size(), 1u);
    const auto& row = screen->conversationArrayList[0];
    // The welcome row gets a fresh provisional id, kept on the screen, and server id 0.
    EXPECT_FALSE(screen->temppChatIdWelcomeMessage.empty());
    EXPECT_EQ(row.tempChatId, screen->temppChatIdWelcomeMessage);
    EXPECT_EQ(row.type, "welcomeMessage");
    EXPECT_EQ(row.isWelcomeMessage, true);
    EXPECT_EQ(row.isFromWidget, false);
    EXPECT_EQ(row.customerName, "Acme");
    EXPECT_EQ(row.id, 0);
    const auto* stored = storedRow(screen->temppChatIdWelcomeMessage);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->isFromWidget, false);
    // Storing the welcome row makes no hub call.
    EXPECT_TRUE(hub->calls().empty());

    // An empty text never makes a row; the layout is still set.
    const auto firstId = screen->temppChatIdWelcomeMessage;
    answerVerdictAndTopics("", true);
    EXPECT_EQ(screen->conversationArrayList.size(), 1u);
    // The provisional id is not renewed either.
    EXPECT_EQ(screen->temppChatIdWelcomeMessage, firstId);
}

TEST_F(OrganisationRepliesTest, TheDuplicateCheckLooksAtTheRowStoredLastNotAtTheHighestServerId) {
    // An agent's message stored earlier, with a server id far above the local rows' 0.
    storeAgentMessage(900, "Hello", "2020-01-01T10:00:00");
    open();
    answerVerdictAndTopics(welcomeText, true);
    const auto firstId = screen->temppChatIdWelcomeMessage;
    // The comparison ignores letter case, so the upper-case text matches the stored welcome row.
    EXPECT_TRUE(screen->checkLastMessageIsBusinessHour("WE ARE CLOSED, WE ANSWER TOMORROW."));

    // The screen opened again with nothing since: the stored welcome row is the newest and is not repeated.
    screen->close();
    open();
    // The welcome row, stored after the agent's message, is listed above it.
    EXPECT_EQ(rowContents(), (std::vector<std::string>{welcomeText, "Hello"}));
    answerVerdictAndTopics(welcomeText, true);
    EXPECT_EQ(rowContents(), (std::vector<std::string>{welcomeText, "Hello"}));
    EXPECT_EQ(screen->temppChatIdWelcomeMessage, firstId); // its text would go out under its own id

    // After a newer message the welcome row is added again, under a fresh id (this screen's ids start
    // over where the first screen's did).
    (void)screen->generateUuID();
    // A message with a later time becomes the newest row, so the welcome row is no longer last and
    // is added again.
    storeAgentMessage(901, "Bye", "2099-01-01T10:00:00");
    answerVerdictAndTopics(welcomeText, true);
    ASSERT_EQ(rowContents().front(), welcomeText);
    EXPECT_NE(screen->temppChatIdWelcomeMessage, firstId);
    EXPECT_FALSE(screen->temppChatIdWelcomeMessage.empty());
}

TEST_F(OrganisationRepliesTest, FailedTopicsAndAClosedScreenChangeNothing) {
    open();
    answerVerdict(welcomeText);
    // A failed topics reply, and then a successful one without topics, add no welcome row, keep
    // the panel hidden and keep the composer shown.
    api->topicsRequests.back().onFailure(std::string("Optional(500)"));
    api->topicsRequests.back().onSuccess(WebResponseForTopics{.isSuccess = true, .result = TopicDataModel{}});
    EXPECT_TRUE(screen->conversationArrayList.empty());
    EXPECT_TRUE(screen->uiViewTopics.lock()->isHidden());
    EXPECT_FALSE(screen->uiViewTypingAndTopicsLayout.lock()->isHidden());

    screen->close();
    // Replies that reach a closed screen fill no topics and store no rows.
    answerTopics(true, {topic(1, "Billing")});
    EXPECT_TRUE(screen->topicsArrayList.empty());
    EXPECT_TRUE(storedRows().empty());
}

} // namespace
} // namespace zorvane
