// The message composer: the send action, the business-hours pre-message before a typed text, and the
// send and record buttons that take turns while the input is edited.
#include "chat/ChatViewController.h"

#include "entry/CustomUserDefaultChat.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "store/DatabaseChat.h"

namespace zorvane {
namespace {

// The pre-message goes out first; the typed text follows it by this much, so the agent reads them in order.
constexpr double preMessageLead = 1.0;

void setHidden(const std::weak_ptr<View>& view, bool isHidden) {
    if (auto shown = view.lock()) shown->setHidden(isHidden);
}

} // namespace

void ChatViewController::registerComposerOutlets() {
    registerOutlet("recordingView", recordingView);
    registerAction("btnSend:", [this](UIObject& sender) { btnSend(sender); });
    registerAction("btnReuploadTappedWithSender:", [this](UIObject& sender) { btnReuploadTapped(sender); });
}

bool ChatViewController::refusesComposing() {
    if (CustomUserDefaultChat::namesCustomer(customerEmail) || !dbChatObj || !dbChatObj->isFileWithheld())
        return false;
    showToast(std::string(nobodySignedInText));
    return true;
}

void ChatViewController::btnSend(UIObject&) {
    // Refused, the text stays in the input as typed.
    if (closed_ || refusesComposing()) return;
    auto input = msgTextField.lock();
    const std::string text = input ? input->text() : std::string();
    if (text.empty()) return showToast("Please type a message");
    // Behind the pre-message, a text is stored and queued at once (the chat may close within the second);
    // only its hub send waits.
    const auto queueTyped = [&] {
        CustomUserDefaultChat::sheard().saveIsResolved(false);
        tempChatId = generateUuID();
        return queueTextMessage("text", text, tempChatId, conversationUuID, channelId, true);
    };
    if (!textsAfterPreMessage_.empty()) {
        // A text typed while the pre-message's second runs keeps its place behind the texts before it.
        if (auto queued = queueTyped()) textsAfterPreMessage_.push_back(std::move(*queued));
    } else if (CustomUserDefaultChat::sheard().getIsResolved() && topicsArrayList.empty() &&
               !businessHoursMessage.empty()) {
        isTopicSecondTimeSelect = false;
        sendNewChat("welcomeMessage", businessHoursMessage, uploadFilesData,
                    takeWelcomeSendId(temppChatIdWelcomeMessage), conversationUuID, channelId, fcmtoken, true);
        // The main loop keeps running during the second instead of the screen freezing.
        if (auto queued = queueTyped()) textsAfterPreMessage_.push_back(std::move(*queued));
        textsAfterPreMessageSend_ =
            afterDelay(preMessageLead, [](ChatViewController& screen) { screen.sendTextsWaitingForPreMessage(); });
    } else {
        sendTypedText(text);
    }
    if (input) input->setText("");
}

void ChatViewController::sendTypedText(const std::string& text) {
    tempChatId = generateUuID();
    sendNewChat("text", text, uploadFilesData, tempChatId, conversationUuID, channelId, fcmtoken, true);
}

void ChatViewController::sendTextsWaitingForPreMessage() {
    auto texts = std::move(textsAfterPreMessage_);
    textsAfterPreMessage_.clear();
    for (auto& record : texts) sendQueuedNow(std::move(record));
}

void ChatViewController::textViewDidBeginEditing(TextView&) {
    setHidden(recordingView, true);
    setHidden(viewRecordButton, true);
    setHidden(viewSendButton, false);
}

void ChatViewController::textViewDidEndEditing(TextView&) {
    auto input = msgTextField.lock();
    const bool isEmpty = !input || input->text().empty();
    setHidden(recordingView, true);
    setHidden(viewRecordButton, !isEmpty);
    setHidden(viewSendButton, isEmpty);
}

} // namespace zorvane
