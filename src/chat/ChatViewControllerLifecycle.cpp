// The screen's appearance events, its close and keyboard buttons and the stored card settings.
#include "chat/ChatViewController.h"

#include "entry/CustomUserDefaultChat.h"
#include "platform/runloop/Timer.h"
#include "platform/ui/Button.h"

namespace zorvane {

void ChatViewController::registerLifecycleActions() {
    registerOutlet("btnEmoji", btnEmoji);
    registerAction("btnCLose", [this](UIObject& sender) { btnCLose(sender); });
    registerAction("btnKeyBoardClick", [this](UIObject& sender) { btnKeyBoardClick(sender); });
}

std::shared_ptr<Timer> ChatViewController::makePlaceholderTimer() {
    return std::make_shared<Timer>(0.0, false, std::any{}, Timer::Callback{});
}

void ChatViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // A screen left shown after its customer logged out writes nothing into the next customer's settings.
    if (closed_) return;
    CustomUserDefaultChat::sheard().saveConversationCountFromServer("0");
    // Whatever was queued while the screen was away is flushed again now that it is back.
    scheduledTimerForNewChat();
}

void ChatViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (timerDatabase) timerDatabase->invalidate();
    timerDatabase.reset();
}

void ChatViewController::btnCLose(UIObject&) {
    // Closing ends the session, not only the display: a dismissed screen must neither send nor store.
    close();
    dismiss(false);
}

void ChatViewController::btnKeyBoardClick(UIObject&) {}

void ChatViewController::layoutToCardView(Layer&) {}

} // namespace zorvane
