/*
 * Builds the chat screen around its services and binds its outlets by name. Delayed steps run only
 * while the screen lives and is open. close() tears the session down: timers, pending steps,
 * recordings, picture loads, voice playback, hub listeners, the connection and observers, in that
 * order. The table's data source reports one row per entry of conversationArrayList.
 */
#include "chat/ChatViewController.h"

#include "cells/MessagePicture.h"
#include "cells/VoiceMessageCell.h"

#include "chat/ChatHubConnectionDelegate.h"
#include "chat/ChatInterfaceFiles.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/runloop/MainLoop.h"
#include "platform/runloop/Timer.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "toolkit/EventBus.h"

#include <utility>

namespace zorvane {

// Default services: every service is the process's shared one.
ChatViewController::ChatViewController() : ChatViewController(ChatServices{}) {}

// serverUrl and fcmtoken are read once, here. dbChatObj caches the store of the services given
// now.
ChatViewController::ChatViewController(ChatServices services)
    : serverUrl(UtilsClassChat::sheard().chatServerUrl("chatHub")),
      fcmtoken(CustomUserDefaultChat::sheard().getFcmToken()), services_(std::move(services)) {
    dbChatObj = services_.store();
    // The same playback object as other screens, so a voice message can play on across screens.
    voicePlayback_ = VoicePlayback::shared();
    registerOutlets();
}

ChatViewController::~ChatViewController() { close(); }

// Prints the failure and returns null; instantiateResult gives the error itself instead.
std::shared_ptr<ChatViewController> ChatViewController::instantiate(ChatServices services, const Bundle& bundle) {
    auto screen = instantiateResult(std::move(services), bundle);
    if (!screen) detail::reportFailure(screen.error());
    return screen ? *screen : nullptr;
}

Result<std::shared_ptr<ChatViewController>> ChatViewController::instantiateResult(ChatServices services,
                                                                                  const Bundle& bundle) {
    auto screen = mainChatScene<ChatViewController>(sceneIdentifier, bundle);
    // Services are set only on success. Until then a screen built from the interface file runs
    // with the defaults.
    if (screen) (*screen)->setServices(std::move(services));
    return screen;
}

void ChatViewController::setServices(ChatServices services) {
    services_ = std::move(services);
    // dbChatObj is a cached copy of the store, so it must be refreshed here or it would keep
    // pointing at the previous services' store.
    dbChatObj = services_.store();
}

// Binds the weak outlet fields by name; each concern's register* call adds its own outlets and
// actions.
void ChatViewController::registerOutlets() {
    registerOutlet("lblCompanyName", lblCompanyName);
    registerOutlet("lbl_timedetail", lbl_timedetail);
    registerOutlet("uiCvTopics", uiCvTopics);
    registerOutlet("uiViewImageBg", uiViewImageBg);
    registerOutlet("lblReconnecting", lblReconnecting);
    registerOutlet("ivReconnectingImage", ivReconnectingImage);
    registerOutlet("uiViewReconnection", uiViewReconnection);
    registerOutlet("layoutTypingMain", layoutTypingMain);
    registerOutlet("viewRecordButton", viewRecordButton);
    registerOutlet("viewSendButton", viewSendButton);
    registerOutlet("sendButton", sendButton);
    registerOutlet("chatTableView", chatTableView);
    registerOutlet("msgTextField", msgTextField);
    registerOutlet("viewActivityIndicator", viewActivityIndicator);
    registerOutlet("activityIndicator", activityIndicator);
    registerOutlet("heightActivityIndicator", heightActivityIndicator);
    registerTopicsOutlets();
    registerComposerOutlets();
    registerSourcesActions();
    registerRecorderOutlets();
    registerLifecycleActions();
    registerVoiceActions();
}

// Needs a shared_ptr owning the screen. Called before one exists, shared_from_this throws.
std::shared_ptr<ChatViewController> ChatViewController::self() {
    return std::static_pointer_cast<ChatViewController>(shared_from_this());
}

std::weak_ptr<ChatViewController> ChatViewController::weakSelf() { return self(); }

// The step holds the screen weakly and is skipped once the screen is destroyed or closed. The
// returned handle lets close() cancel it.
ScheduledWork ChatViewController::afterDelay(double seconds, std::function<void(ChatViewController&)> step) {
    return services_.mainLoop().postAfter(seconds, [weak = weakSelf(), step = std::move(step)] {
        auto screen = weak.lock();
        if (screen && !screen->closed_) step(*screen);
    });
}

void ChatViewController::close() {
    // closed_ is set before any teardown step, so the destructor's call after an explicit close()
    // does nothing.
    if (closed_) return;
    closed_ = true;
    // Each timer is invalidated, then its pointer is dropped. A timer that was never made is
    // skipped.
    for (auto* timer : {&timerDatabase, &reconnectTimer}) {
        if (*timer) (*timer)->invalidate();
        timer->reset();
    }
    // Every pending delayed step is cancelled, so none runs after close even if its delay has not
    // run out.
    for (auto* work : {&tokenRetry_, &typingReset_, &bannerHide_, &rejoin_, &topicWelcome_, &textsAfterPreMessageSend_, &receiptsWork_}) work->cancel();
    endRecording();
    // Picks waiting in the preview are never sent from a closed screen.
    dropPendingPicks();
    // Pictures still loading for its cells give up their turn to decode, so that the next screen's pictures
    // do not wait behind them: its cells load only while it is open, those in the reuse pool too. The visible
    // ones stop their spinners here.
    if (auto table = chatTableView.lock()) {
        // Only visible cells are reached here; cells in the reuse pool stop on their own once the
        // screen is closed.
        for (const auto& cell : table->visibleCells())
            if (auto picture = std::dynamic_pointer_cast<MessagePictureCell>(cell))
                picture->stopPictureLoad();
    }
    // A voice message playing goes on: the next screen's cell takes it up, with its progress. This screen's
    // cell lets go of it.
    if (auto holder = voicePlayback_->holder.lock()) holder->releasePlayer();
    // Listeners go before the connection stops, so nothing the stop raises reaches this screen's
    // handlers.
    removeHubListeners();
    if (chatHubConnection) chatHubConnection->stop();
    // During destruction there is no owner left to name; its registrations end with it anyway.
    if (auto owner = weak_from_this().lock()) {
        EventBus::shared().removeObserver(std::weak_ptr<const void>(owner));
        NotificationCenter::defaultCenter().removeObserver(std::weak_ptr<const void>(owner));
    }
}

void ChatViewController::removeHubListeners() {
    // The handles are removed and then cleared, so a second call finds none.
    for (const auto& handle : listenerHandles_) handle.remove();
    listenerHandles_.clear();
}

std::string ChatViewController::generateUuID() const { return services_.makeUUID().uuidString(); }

void ChatViewController::reloadChatTable() {
    auto table = chatTableView.lock();
    if (!table) return;
    // Does nothing when the table is gone (view unloaded).
    View::performWithoutAnimation([&] { table->reloadData(); });
}

void ChatViewController::reloadRow(std::size_t index) {
    auto table = chatTableView.lock();
    if (!table) return;
    View::performWithoutAnimation([&] {
        // Rows live in section 0; the index is cast to int for IndexPath.
        table->reloadRows({IndexPath(static_cast<int>(index), 0)}, TableView::RowAnimation::none);
    });
}

int ChatViewController::numberOfRows(TableView&, int section) {
    // Any other section is empty.
    return section == 0 ? static_cast<int>(conversationArrayList.size()) : 0;
}

} // namespace zorvane
