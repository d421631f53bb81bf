// The topics menu: the topics collection, a topic choice and what follows its acknowledgement, the
// menu button with its prompt row, and the topic's welcome text.
#include "chat/ChatViewController.h"

#include "chat/ChatInterfaceFiles.h"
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
#include "platform/ui/View.h"
#include "toolkit/StringOperations.h"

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
    if (topicsArrayList.empty()) return;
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
    if (&collectionView != uiCvTopics.lock().get()) return;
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
        sendNewChat("welcomeMessage", businessHoursMessage, uploadFilesData,
                    takeWelcomeSendId(temppChatIdWelcomeMessage), conversationUuID, channelId, fcmtoken,
                    true);
        return;
    }
    isTopicSecondTimeSelect = true;
    sendNewChat("text", topicsModel.name.value_or(""), uploadFilesData, generateUuID(), conversationUuID,
                channelId, fcmtoken, true);
}

void ChatViewController::continueTopicFlowAfterAcknowledgement() {
    if (!isTopicSelect || topicsArrayList.empty()) return;
    isTopicSelect = false;
    const std::string prompt(topicsMenuPrompt);
    if (CustomUserDefaultChat::sheard().getIsResolved() && !checkLastMessageIsBusinessHour(prompt))
        sendNewChat("welcomeMessage", prompt, uploadFilesData, takeWelcomeSendId(tempChatIdTopicWelcomeMsg),
                    conversationUuID, channelId, fcmtoken, true);
    double delay = topicWelcomeDelayAfterChoice;
    if (!isTopicSecondTimeSelect) {
        sendNewChat("text", topicsModel.name.value_or(""), uploadFilesData, generateUuID(), conversationUuID,
                    channelId, fcmtoken, true);
        delay = topicWelcomeDelayAfterName;
    }
    // A later acknowledgement's step replaces a pending one: both send the same, current topic text.
    topicWelcome_.cancel();
    topicWelcome_ = afterDelay(delay, [](ChatViewController& screen) { screen.sendWelcomeMessageTopic(); });
}

void ChatViewController::sendWelcomeMessageTopic() {
    if (topicMessage.empty()) return;
    const std::string id = generateUuID();
    addItemIntoListForTopicsSelection(topicMessage, id, true);
    sendNewChat("welcomeMessage", topicMessage, uploadFilesData, id, conversationUuID, channelId, fcmtoken,
                true);
    topicId = "0";
    topicMessage.clear();
}

} // namespace zorvane
