// The topics menu: the topics collection, a topic choice and what follows its acknowledgement, the
// menu button with its prompt row, and the topic's welcome text.
#include "chat/ChatViewController.h"

#include "chat/ChatInterfaceFiles.h"
#include "chat/OutgoingMessageRow.h"
#include "chat/TopicsCollectionViewCell.h"
#include "entry/CustomUserDefaultChat.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "store/DatabaseChat.h"
#include "toolkit/StringOperations.h"

#include <algorithm>

namespace zorvane {
namespace {

constexpr double topicChipPadding = 30.0;
constexpr double topicChipHeight = 30.0;
// After the topic's name has gone out with the acknowledgement, and after a choice that sent it itself.
constexpr double topicWelcomeDelayAfterName = 0.5;
constexpr double topicWelcomeDelayAfterChoice = 1.0;

const TopicDataModelClass* topicAt(const std::vector<TopicDataModelClass>& topics,
                                   const IndexPath& indexPath) {
    const int item = indexPath.item();
    if (item < 0 || static_cast<std::size_t>(item) >= topics.size()) return nullptr;
    return &topics[static_cast<std::size_t>(item)];
}

// A topic cell of the collection showing the topic's name; null when the collection gives none.
std::shared_ptr<TopicsCollectionViewCell> topicCell(CollectionView& collection, const IndexPath& indexPath,
                                                    const std::vector<TopicDataModelClass>& topics) {
    auto dequeued = collection.dequeueReusableCellAs<TopicsCollectionViewCell>(
        TopicsCollectionViewCell::nibName, indexPath);
    if (!dequeued) return nullptr;
    auto cell = std::move(dequeued).value();
    const auto* topic = topicAt(topics, indexPath);
    if (auto label = cell->lblTopicName.lock()) label->setText(topic ? topic->name.value_or("") : "");
    return cell;
}

} // namespace

class TopicsCollectionAdapter final : public CollectionViewDataSource,
                                      public CollectionViewDelegateFlowLayout {
  public:
    explicit TopicsCollectionAdapter(ChatViewController& screen) : screen_(screen) {}
    int numberOfItems(CollectionView& collection, int section) override {
        return screen_.numberOfItems(collection, section);
    }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& collection,
                                                    const IndexPath& indexPath) override {
        return screen_.cellForItem(collection, indexPath);
    }
    Size sizeForItem(CollectionView& collection, const FlowLayout& layout,
                     const IndexPath& indexPath) override {
        return screen_.sizeForItem(collection, layout, indexPath);
    }
    void didSelectItem(CollectionView& collection, const IndexPath& indexPath) override {
        screen_.didSelectItem(collection, indexPath);
    }

  private:
    // The screen owns the adapter, and the collection holds it only weakly.
    ChatViewController& screen_;
};

void ChatViewController::connectTopicsCollection(CollectionView& collection) {
    if (auto nib = loadChatNib(TopicsCollectionViewCell::nibName))
        collection.registerNib(nib, std::string(TopicsCollectionViewCell::nibName));
    if (!topicsAdapter_) topicsAdapter_ = std::make_shared<TopicsCollectionAdapter>(*this);
    collection.setDataSource(topicsAdapter_);
    collection.setDelegate(topicsAdapter_);
}

void ChatViewController::registerTopicsOutlets() {
    registerOutlet("btnTopicMenu", btnTopicMenu);
    registerOutlet("ivTopicMenu", ivTopicMenu);
    registerOutlet("menuTopicCOnstantWidth", menuTopicCOnstantWidth);
    registerOutlet("collectionTopicHeight", collectionTopicHeight);
    registerOutlet("uiViewTopics", uiViewTopics);
    registerOutlet("uiViewTypingAndTopicsLayout", uiViewTypingAndTopicsLayout);
    registerAction("topicMenu:", [this](UIObject& sender) { topicMenu(sender); });
}

void ChatViewController::topicMenu(UIObject&) {
    if (closed_ || topicsArrayList.empty() || refusesComposing()) return;
    if (auto collection = uiCvTopics.lock()) collection->reloadData();
    if (auto composer = uiViewTypingAndTopicsLayout.lock()) composer->setHidden(true);
    if (auto panel = uiViewTopics.lock()) panel->setHidden(false);
    const std::string prompt(topicsMenuPrompt);
    if (checkLastMessageTopicSelect(prompt)) return;
    tempChatIdTopicWelcomeMsg = generateUuID();
    addItemIntoListForTopicsSelection(prompt, tempChatIdTopicWelcomeMsg, false);
}

bool ChatViewController::checkLastMessageTopicSelect(const std::string& lastMessage) const {
    if (conversationArrayList.empty()) return false;
    const auto& content = conversationArrayList[0].content;
    return content && lowercased(*content) == lowercased(lastMessage);
}

int ChatViewController::numberOfItems(CollectionView& collectionView, int) {
    if (&collectionView != uiCvTopics.lock().get()) return 0;
    return static_cast<int>(topicsArrayList.size());
}

std::shared_ptr<CollectionViewCell> ChatViewController::cellForItem(CollectionView& collectionView,
                                                                    const IndexPath& indexPath) {
    if (&collectionView != uiCvTopics.lock().get()) return std::make_shared<CollectionViewCell>();
    auto cell = topicCell(collectionView, indexPath, topicsArrayList);
    if (!cell) return std::make_shared<CollectionViewCell>();
    // The collection grows with its content.
    if (auto height = collectionTopicHeight.lock())
        height->setConstant(collectionView.collectionViewContentSize().height);
    return cell;
}

Size ChatViewController::sizeForItem(CollectionView& collectionView, const FlowLayout&,
                                     const IndexPath& indexPath) {
    if (&collectionView != uiCvTopics.lock().get()) return Size{0, 0};
    const auto cell = topicCell(collectionView, indexPath, topicsArrayList);
    const auto label = cell ? cell->lblTopicName.lock() : nullptr;
    if (!label) return Size{topicChipPadding, topicChipHeight};
    label->sizeToFit();
    return Size{label->frame().width() + topicChipPadding, topicChipHeight};
}

void ChatViewController::didSelectItem(CollectionView& collectionView, const IndexPath& indexPath) {
    if (closed_ || &collectionView != uiCvTopics.lock().get()) return;
    const auto* topic = topicAt(topicsArrayList, indexPath);
    if (!topic) return;
    isTopicSelect = true;
    topicsModel = *topic;
    if (auto panel = uiViewTopics.lock()) panel->setHidden(true);
    if (auto composer = uiViewTypingAndTopicsLayout.lock()) composer->setHidden(false);
    showTopicMenuButton(true);
    topicMessage = topicsModel.message.value_or("");
    topicId = topicsModel.topicId ? std::to_string(*topicsModel.topicId) : "0";
    groupId = topicsModel.isGroupAssigned == true ? topicsModel.groupId.value_or(0) : 0;
    const std::string customText = topicsModel.customText.value_or("");
    if (auto line = lbl_timedetail.lock())
        line->setText(customText.empty() ? std::string(typicalReplyTimeText) : customText);

    // With no conversation open the choice opens it with the welcome text; an empty welcome text is not
    // sent, and the topic's name opens it instead, so that an acknowledgement still follows.
    if (CustomUserDefaultChat::sheard().getIsResolved() && !businessHoursMessage.empty()) {
        isTopicSecondTimeSelect = false;
        sendTopicChoice("welcomeMessage", businessHoursMessage, takeWelcomeSendId(temppChatIdWelcomeMessage));
        return;
    }
    isTopicSecondTimeSelect = true;
    sendTopicChoice("text", topicsModel.name.value_or(""), generateUuID());
}

void ChatViewController::sendTopicChoice(const std::string& firstType, const std::string& firstText,
                                         const std::string& firstId) {
    if (closed_ || firstText.empty()) return;
    CustomUserDefaultChat::sheard().saveIsResolved(false);
    const auto now = services_.mainLoop().clock().now();
    const auto choice = makeNewChatMessage(firstType, firstText, firstId, conversationUuID, channelId, true);
    const auto choiceRow = addSendMessageTemp(choice, now);
    topicNameFollowUp_.reset();
    topicWelcomeFollowUp_.reset();
    const std::string name = topicsModel.name.value_or("");
    if (!isTopicSecondTimeSelect && !name.empty()) {
        auto record = makeNewChatMessage("text", name, generateUuID(), conversationUuID, channelId, true);
        auto row = addSendMessageTemp(record, now);
        topicNameFollowUp_ = TopicFollowUp{std::move(record), std::move(row)};
    }
    topicNameAwaitingAck_.clear();
    const bool welcomeHeldAlready = !topicMessage.empty() && topicMessage == keptTopicWelcome_;
    keptTopicWelcome_.clear();
    if (!topicMessage.empty() && !welcomeHeldAlready) {
        const std::string id = generateUuID();
        topicWelcomeFollowUp_ =
            TopicFollowUp{makeNewChatMessage("welcomeMessage", topicMessage, id, conversationUuID, channelId, true),
                          topicsSelectionRow(topicMessage, id)};
    }
    std::vector<std::string> items{firstId};
    topicChoiceKey_ = firstId;
    // The choice and what follows it are kept at once, in order, in one commit, with the record of which
    // items are the choice's own: a drop, a close or a restart before the acknowledgement leaves them to
    // the queue's flush instead of losing them, and a refusal seen by any screen withdraws only them.
    const bool kept = dbChatObj->runInTransaction([&] {
        if (firstType == "welcomeMessage") storeSentWelcomeRow(choiceRow);
        else dbChatObj->saveChatIntoData(false, pageNumber, choiceRow);
        dbChatObj->SaveNewChatTemprory(pageNumber, choice);
        for (const auto* followUp : {&topicNameFollowUp_, &topicWelcomeFollowUp_}) {
            if (!*followUp) continue;
            dbChatObj->saveChatIntoData(false, pageNumber, (*followUp)->row);
            dbChatObj->SaveNewChatTemprory(pageNumber, (*followUp)->record);
            items.push_back((*followUp)->record.tempChatId.value_or(""));
        }
        dbChatObj->saveTopicChoiceItems(items);
    });
    if (!kept) {
        // The choice and what follows it, held by the customer's session as the store would have kept them.
        std::vector<DatabaseChat::UnkeptSend> held{
            {.row = firstType == "welcomeMessage" ? welcomeRowToStore(choiceRow) : choiceRow,
             .message = choice,
             .choiceItems = items}};
        for (const auto* followUp : {&topicNameFollowUp_, &topicWelcomeFollowUp_})
            if (*followUp) held.push_back({.row = (*followUp)->row, .message = (*followUp)->record});
        holdUnkept(std::move(held));
    }
    if (firstType != "welcomeMessage") appendNewChatMessage(choiceRow, false);
    // Like a text: after the join, behind whatever was queued before it.
    sendQueuedNow(choice);
    if (auto input = msgTextField.lock()) input->resignFirstResponder();
}

void ChatViewController::continueTopicFlowAfterAcknowledgement(const std::string& acknowledgedTempChatId) {
    if (!topicNameAwaitingAck_.empty() && acknowledgedTempChatId == topicNameAwaitingAck_) {
        topicNameAwaitingAck_.clear();
        return scheduleTopicWelcome(topicWelcomeDelayAfterName);
    }
    if (!isTopicSelect || topicsArrayList.empty()) return;
    isTopicSelect = false;
    const std::string prompt(topicsMenuPrompt);
    if (CustomUserDefaultChat::sheard().getIsResolved() && !checkLastMessageIsBusinessHour(prompt))
        sendNewChat("welcomeMessage", prompt, uploadFilesData, takeWelcomeSendId(tempChatIdTopicWelcomeMsg),
                    conversationUuID, channelId, fcmtoken, true);
    double delay = topicWelcomeDelayAfterChoice;
    if (!isTopicSecondTimeSelect) {
        const std::string nameId = topicNameFollowUp_ ? topicNameFollowUp_->record.tempChatId.value_or("") : "";
        sendTopicFollowUp(topicNameFollowUp_);
        // The welcome text waits until the server has taken the name: a refused name is then withdrawn
        // before its welcome text ever went out. A name a flush delivered already waits for nothing.
        if (isOnItsWay(nameId)) {
            topicNameAwaitingAck_ = nameId;
            topicWelcome_.cancel();
            return;
        }
        delay = topicWelcomeDelayAfterName;
    }
    scheduleTopicWelcome(delay);
}

void ChatViewController::scheduleTopicWelcome(double delay) {
    // A later acknowledgement's step replaces a pending one: both send the same, current topic text.
    topicWelcome_.cancel();
    topicWelcome_ = afterDelay(delay, [](ChatViewController& screen) { screen.sendWelcomeMessageTopic(); });
}

void ChatViewController::sendWelcomeMessageTopic() {
    if (topicMessage.empty()) return;
    sendTopicFollowUp(topicWelcomeFollowUp_);
    topicId = "0";
    topicMessage.clear();
}

void ChatViewController::sendTopicFollowUp(std::optional<TopicFollowUp>& followUp) {
    if (!followUp) return;
    auto [record, row] = std::move(*followUp);
    followUp.reset();
    const std::string id = record.tempChatId.value_or("");
    // Gone from the queue: a flush has delivered it already.
    if (!isOnItsWay(id)) return;
    if (!conversationArrayList.indexOfTempChatId(id)) appendNewChatMessage(std::move(row), false);
    // It goes out into the conversation the acknowledgement has named.
    record.conversationUId = conversationUuID;
    record.customerId = cusId;
    // Queued with the choice: it waits for the join and the flush like any queued message.
    sendQueuedNow(std::move(record));
}

bool ChatViewController::withdrawRefusedTopicChoice(const std::string& tempChatIdOfMessage) {
    if (tempChatIdOfMessage.empty()) return false;
    // Only the choice's own items, as the store records them: a customer's text that carries the topic is
    // no part of the choice and fails like any other.
    const auto ids = dbChatObj->getTopicChoiceItems(tempChatIdOfMessage);
    if (ids.empty()) return false;
    std::vector<std::string> dropped;
    std::vector<std::string> dequeued;
    for (const auto& id : ids) {
        const auto index = conversationArrayList.indexOfTempChatId(id);
        // What the server has taken already (its echo, or only its acknowledgement, has come) stays, once,
        // on the screen and in the store: only the refused text and what still waits in the queue go.
        const bool delivered = index && conversationArrayList[*index].id != 0;
        if (delivered || (id != tempChatIdOfMessage && !isOnItsWay(id))) {
            if (index && conversationArrayList[*index].type == "welcomeMessage" &&
                conversationArrayList[*index].content != businessHoursMessage)
                keptTopicWelcome_ = conversationArrayList[*index].content.value_or("");
            continue;
        }
        // The organisation's greeting stays; the customer's choice and the topic's texts go.
        const bool isGreeting = index && conversationArrayList[*index].content == businessHoursMessage;
        (isGreeting ? dequeued : dropped).push_back(id);
    }
    dbChatObj->withdrawTopicChoiceItems(tempChatIdOfMessage, dropped, dequeued);
    for (const auto& id : dropped)
        if (const auto index = conversationArrayList.indexOfTempChatId(id)) conversationArrayList.remove(*index);
    if (!topicChoiceKey_.empty() && ids.front() != topicChoiceKey_) {
        reloadChatTable();
        return true;
    }
    topicChoiceKey_.clear();
    topicNameAwaitingAck_.clear();
    topicNameFollowUp_.reset();
    topicWelcomeFollowUp_.reset();
    topicWelcome_.cancel();
    isTopicSelect = false;
    reloadChatTable();
    if (!topicsArrayList.empty()) {
        if (auto collection = uiCvTopics.lock()) collection->reloadData();
        showTopicMenuButton(false);
        if (auto composer = uiViewTypingAndTopicsLayout.lock()) composer->setHidden(true);
        if (auto panel = uiViewTopics.lock()) panel->setHidden(false);
    }
    return true;
}

} // namespace zorvane
