// The organisation's name in the header, the business-hours verdict with its welcome row, the topics
// reply that lays out the area below the conversation, and the organisation's local rows.
#include "chat/ChatViewController.h"

#include "chat/OutgoingMessageRow.h"

#include "client/ApiClient.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/Log.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"
#include "store/DatabaseChat.h"
#include "toolkit/StringOperations.h"

#include <functional>
#include <utility>

namespace zorvane {
namespace {

constexpr double topicMenuButtonWidth = 20.0;

bool hasTextIgnoringCase(const std::optional<std::string>& content, const std::string& text) {
    return content && lowercased(*content) == lowercased(text);
}

void setHidden(const std::weak_ptr<View>& outlet, bool hidden) {
    if (auto view = outlet.lock()) view->setHidden(hidden);
}

// A failed request changes nothing; only the kind of failure reaches the console.
ApiClient::Failure reportFailure(std::string request) {
    return [request = std::move(request)](std::optional<std::string> text) {
        Log::print(request + " request failed: " + text.value_or("nil"));
    };
}

// A success handler that hands the reply to the screen while it is open (`use(screen, reply)`); a reply the
// screen cannot use is reported as a failure of `request`.
template <class Reply, class Use>
ApiClient::Success<Reply> whileOpen(std::weak_ptr<ChatViewController> weak, std::string request, Use use) {
    return [weak = std::move(weak), request = std::move(request), use](const Reply& reply) {
        auto screen = weak.lock();
        if (!screen || screen->isClosed()) return;
        if (!std::invoke(use, *screen, reply)) reportFailure(request)("no usable result");
    };
}

} // namespace

void ChatViewController::getOrganizationData() {
    services_.apiClient().getOrganizationApi(
        whileOpen<WebResponseForOrganization>(weakSelf(), "Organization",
                                              &ChatViewController::applyOrganization),
        reportFailure("Organization"));
}

bool ChatViewController::applyOrganization(const WebResponseForOrganization& reply) {
    const std::optional<std::string> displayName = reply.result ? reply.result->displayname : std::nullopt;
    if (auto name = lblCompanyName.lock()) name->setText(displayName.value_or(""));
    auto& settings = CustomUserDefaultChat::sheard();
    settings.saveOrganizationName(reply.result ? reply.result->orgName : std::nullopt);
    settings.saveDisplayName(displayName);
    return true;
}

void ChatViewController::isBusinessHourValidation(const std::string& utcHours, std::int64_t dayIndex) {
    services_.apiClient().getIsValidateBusinessHourApi(
        utcHours, dayIndex,
        whileOpen<WebResponseBusinessHours>(weakSelf(), "Business hours",
                                            &ChatViewController::applyBusinessHours),
        reportFailure("Business hours"));
}

void ChatViewController::validateBusinessHoursNow() {
    const auto& utils = UtilsClassChat::sheard();
    isBusinessHourValidation(utils.getUTCTime(), utils.getDayIndex(services_.mainLoop().clock().now()));
}

bool ChatViewController::applyBusinessHours(const WebResponseBusinessHours& reply) {
    // Without its text the verdict cannot say what to greet with.
    if (!reply.result || !reply.result->message) return false;
    businessHoursMessage = *reply.result->message;
    isOnline = reply.result->isOnline.value_or(false);
    getTopicByEmail();
    return true;
}

void ChatViewController::getTopicByEmail() {
    // The queue holds every text from its Send until the server has taken it. An answer to a request sent
    // while it held texts may have been made before the server had them, and a flush may have delivered
    // them before the answer arrives: it never says that the conversation those texts opened is resolved.
    const bool textsOnTheirWay = !dbChatObj->getAllUnSendNewChats().empty();
    services_.apiClient().getTopicByEmail(
        customerEmail,
        whileOpen<WebResponseForTopics>(
            weakSelf(), "Topics",
            [textsOnTheirWay](ChatViewController& screen, const WebResponseForTopics& reply) {
                return screen.applyTopics(reply, textsOnTheirWay);
            }),
        reportFailure("Topics"));
}

bool ChatViewController::applyTopics(const WebResponseForTopics& reply, bool askedWithTextsOnTheirWay) {
    // Without the status it is unknown whether a conversation is open.
    if (!reply.result || !reply.result->status) return false;
    const TopicDataModel& topics = *reply.result;
    // Texts still queued from an earlier opening (a topic choice among them) have opened the next
    // conversation already, though the server has not heard of them yet: no second greeting nor menu.
    const bool status =
        *topics.status && !askedWithTextsOnTheirWay && dbChatObj->getAllUnSendNewChats().empty();
    CustomUserDefaultChat::sheard().saveIsResolved(status);
    if (status) {
        const auto newest = newestStoredRow();
        if (!newest || !hasTextIgnoringCase(newest->content, businessHoursMessage)) {
            addWelcomeMessage();
        } else if (newest->isWelcomeMessage == true && newest->isFromWidget != true && newest->id == 0 &&
                   newest->tempChatId && !isOnItsWay(*newest->tempChatId)) {
            // The welcome row of an earlier opening that was never sent: its text goes out under its id.
            temppChatIdWelcomeMessage = *newest->tempChatId;
        }
    }
    if (topics.topicList.empty()) {
        showTopicMenuButton(false);
        setHidden(uiViewTopics, true);
        setHidden(uiViewTypingAndTopicsLayout, false);
        return true;
    }
    topicsArrayList = topics.topicList;
    if (!status) {
        showTopicMenuButton(true);
        return true;
    }
    if (auto collection = uiCvTopics.lock()) collection->reloadData();
    showTopicMenuButton(false);
    setHidden(uiViewTypingAndTopicsLayout, true);
    setHidden(uiViewTopics, false);
    return true;
}

void ChatViewController::showTopicMenuButton(bool isShown) {
    if (auto width = menuTopicCOnstantWidth.lock()) width->setConstant(isShown ? topicMenuButtonWidth : 0.0);
    if (auto button = btnTopicMenu.lock()) button->setHidden(!isShown);
    if (auto icon = ivTopicMenu.lock()) icon->setHidden(!isShown);
}

std::optional<ConversationsByUUID> ChatViewController::newestStoredRow() {
    return dbChatObj->getNewestConversationItem(conversationUuID);
}

bool ChatViewController::checkLastMessageIsBusinessHour(const std::string& lastMessage) {
    const auto newest = newestStoredRow();
    return newest && hasTextIgnoringCase(newest->content, lastMessage);
}

void ChatViewController::addWelcomeMessage() {
    if (businessHoursMessage.empty()) return;
    temppChatIdWelcomeMessage = generateUuID();
    addItemIntoListForTopicsSelection(businessHoursMessage, temppChatIdWelcomeMessage, true);
}

ConversationsByUUID ChatViewController::topicsSelectionRow(const std::string& textMessage,
                                                          const std::string& tempChatIdOfRow) {
    NewChatMessage record;
    record.id = 0;
    record.tempChatId = tempChatIdOfRow;
    record.customerId = 0;
    record.name = CustomUserDefaultChat::sheard().getOrganizationName();
    record.cnic = "";
    record.contactNo = "";
    record.emailaddress = "";
    record.agentId = 0;
    record.groupId = 0;
    record.message = textMessage;
    record.source = "Mobile_IOS";
    record.conversationUId = "";
    record.isWelcomeMessage = true;
    record.connectionId = "";
    record.isFromWidget = false;
    record.notifyMessage = "";
    record.channelid = "";
    record.type = "welcomeMessage";
    record.documentOrignalname = "";
    record.documentName = "";
    record.documentType = "";
    record.mobileToken = "";
    record.timezone = UtilsClassChat::sheard().getCurrentLocalTimeZone();
    // A greeting carries no caption: one is an attachment's own.
    record.caption = "";
    record.voiceDuration = "";
    auto row = addSendMessageTemp(record, services_.mainLoop().clock().now());
    // Stored under the conversation, so that the next opening shows it and finds it as the newest row.
    row.conversationUid = conversationUuID;
    return row;
}

void ChatViewController::addItemIntoListForTopicsSelection(const std::string& textMessage,
                                                           const std::string& tempChatIdOfRow,
                                                           bool isAddedToDB) {
    appendNewChatMessage(topicsSelectionRow(textMessage, tempChatIdOfRow), isAddedToDB);
}

ConversationsByUUID ChatViewController::welcomeRowToStore(ConversationsByUUID row) const {
    // A row shown is stored as shown; one not shown, as the organisation's.
    if (auto index = conversationArrayList.indexOfTempChatId(row.tempChatId.value_or(""))) {
        row = conversationArrayList[*index];
    } else {
        row.isFromWidget = false;
        row.customerName = CustomUserDefaultChat::sheard().getOrganizationName();
    }
    return row;
}

void ChatViewController::storeSentWelcomeRow(ConversationsByUUID row) {
    const std::string id = row.tempChatId.value_or("");
    // Its stored local row stays as it is.
    if (!id.empty() && dbChatObj->chechIfMessageExistWithTempId(id)) return;
    dbChatObj->saveChatIntoData(false, pageNumber, welcomeRowToStore(std::move(row)));
}

std::string ChatViewController::takeWelcomeSendId(std::string& rememberedTempChatId) {
    std::string id = rememberedTempChatId.empty() ? generateUuID() : rememberedTempChatId;
    // Once sent, the row is the server's to confirm; a later send of the same text is a new message.
    rememberedTempChatId.clear();
    return id;
}

} // namespace zorvane
