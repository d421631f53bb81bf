// Start-up of the chat screen: identity, the stored history, the unsent-queue timer, the header, the
// token request, cell registration and subscriptions.
#include "chat/ChatViewController.h"

#include "cells/CellInterfaceFiles.h"
#include "cells/VoiceMessageCell.h"
#include "chat/ChatHubConnectionDelegate.h"
#include "chat/HistoryPageMerge.h"
#include "chat/UploadsInFlight.h"
#include "client/ApiClient.h"
#include "entry/CustomUserDefaultChat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/MainLoop.h"
#include "platform/runloop/Timer.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "store/DatabaseChat.h"
#include "toolkit/EventBus.h"

#include <algorithm>
#include <utility>

namespace zorvane {

void ChatViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // The screen speaks for the customer whose identity it reads now, until that customer logs out.
    uploads_ = UploadsInFlight::current();
    // So does its voice playback: the screen may have been made before the customer presented was signed in.
    voicePlayback_ = VoicePlayback::shared();
    sessionEnd_ = uploads_->whenEnded([weak = weakSelf()] {
        if (auto screen = weak.lock()) screen->customerLoggedOut();
    });
    auto& settings = CustomUserDefaultChat::sheard();
    // A conversation is never opened under the built-in placeholder: without a stored identifier the
    // screen makes one of its own and keeps it, as the entry does when it presents the chat.
    if (auto stored = settings.getConversationUuID(); !stored.empty()) {
        conversationUuID = std::move(stored);
    } else {
        conversationUuID = generateUuID();
        settings.saveConversationUuID(conversationUuID);
    }
    channelId = settings.getChannelId();
    customerEmail = settings.getCustomerEmail();
    customerMobileNumber = settings.getCustomerPhoneNumber();
    customerCNIC = settings.getCustomerCnic();
    customerName = settings.getCustomerName();
    cusId = settings.getCustomerID();
    // The first join catches up from where the store was whole at the opening, whatever is stored before
    // it (the first page usually is). A store with no sync point yet takes its first page as the catch-up.
    if (settings.getLastMessageId() != 0) rememberSyncPoint();

    if (auto table = chatTableView.lock()) configureChatTable(*table);
    if (auto input = msgTextField.lock()) input->setDelegate(std::static_pointer_cast<TextViewDelegate>(self()));
    chatHubConnectionDelegate = std::make_shared<ChatHubConnectionDelegate>(weakSelf());
    if (auto background = uiViewImageBg.lock()) {
        background->layer().setCornerRadius(22.0);
        background->setClipsToBounds(true);
    }
    if (auto table = chatTableView.lock()) table->setTransform(AffineTransform::scale(1.0, -1.0));
    // A process that ended between two steps of a message's sending can leave the customer's row with no
    // server id, neither queued, failed nor uploading: it is failed, with its resend, rather than shown
    // sending for ever. Only at the opening: later in the session such a row is one the server has taken
    // and not yet echoed. A row under an upload's record is left to the stranded uploads' step below, so
    // that each row is failed once, in the commit that ends what stood behind it.
    if (dbChatObj) (void)dbChatObj->failStrandedRows(conversationUuID);
    getAllConversationLocally();
    scheduledTimerForNewChat();
    if (auto name = lblCompanyName.lock()) name->setText(settings.getOrganizationName());
    getAccessToken(false, channelId, serverUrl);
    if (auto line = lbl_timedetail.lock()) line->setText(std::string(typicalReplyTimeText));
    if (auto bar = layoutTypingMain.lock()) {
        bar->setClipsToBounds(true);
        bar->layer().setCornerRadius(20.0);
        setCardView(*bar);
    }
    observeVoiceTaps();
    observeSettledUploads();
    observeStoreGivenBack();
    removeLeftoverRecordings();
    makeImagePickerMulti();
    if (auto topics = uiCvTopics.lock()) connectTopicsCollection(*topics);
    intiEventListner();
    NotificationCenter::defaultCenter().addObserver(std::weak_ptr<const void>(self()), "callReceiveMessageInBG",
                                                    nullptr, [weak = weakSelf()](const Notification& notification) {
                                                        auto screen = weak.lock();
                                                        if (screen && !screen->closed_)
                                                            screen->callReceiveMessageInBGMode(notification);
                                                    });
}

void ChatViewController::configureChatTable(TableView& table) {
    table.setEstimatedRowHeight(44.0);
    table.setRowHeight(TableView::automaticDimension);
    table.setDelegate(std::static_pointer_cast<TableViewDelegate>(self()));
    table.setDataSource(std::static_pointer_cast<TableViewDataSource>(self()));
    // The message cells are there before the stored conversation is shown.
    registerTableViewCells();
}

void ChatViewController::getAllConversationLocally() {
    // What an earlier process of this owner's held for want of a store, and kept beside their files, this
    // session holds again, to show, send and store as that process would have; first, so that a document's
    // Send recorded beside its copy that such a send stands for is not stored failed below.
    dbChatObj->takeBackHeldSends();
    // Uploads a dead process (or a screen that went before its rows were uploaded) left behind are over: their
    // rows are failed, each with its resend. An upload this process still runs settles its rows itself.
    // One commit: a kill in between cannot leave a row whose record is gone without its failure.
    dbChatObj->runInTransaction([&] {
        for (const auto& id : uploads_->takeStranded(*dbChatObj, conversationUuID))
            dbChatObj->updateFailedStatus(id, true);
    });
    // So are documents whose Send a dead process recorded beside their copies before it could store their rows.
    // Those this process's workers still store are read before the store is: each is in one or the other.
    auto storing = storeRecordedSends(*dbChatObj, *uploads_, conversationUuID, pageNumber);
    conversationArrayList.assign(dbChatObj->getAllConversation(conversationUuID));
    for (auto& row : storing)
        if (!conversationArrayList.indexOfTempChatId(row.tempChatId.value_or("")))
            placeInStoreOrder(conversationArrayList,
                              {MergeResult::Kind::inserted, conversationArrayList.insertAtTop(std::move(row))});
    // What the store could not keep is still shown, where its time puts it: on its way, or failed with its
    // resend.
    for (auto& held : dbChatObj->unkeptSends()) {
        const auto id = held.row.tempChatId.value_or("");
        if (!belongsToConversation(held.row.conversationUid, conversationUuID)) continue;
        if (const auto index = conversationArrayList.indexOfTempChatId(id)) {
            conversationArrayList.modify(*index, [&](ConversationsByUUID& row) { row.isFailed = held.failed; });
            continue;
        }
        placeInStoreOrder(conversationArrayList,
                          {MergeResult::Kind::inserted, conversationArrayList.insertAtTop(std::move(held.row))});
    }
    // So is what the server sent that the store could not keep, as it came.
    for (auto& held : DatabaseChat::unkeptRows(*uploads_->session())) {
        if (!belongsToConversation(held.conversationUid, conversationUuID)) continue;
        auto index = held.id != 0 ? conversationArrayList.indexOfId(held.id) : std::nullopt;
        if (!index && held.tempChatId) index = conversationArrayList.indexOfTempChatId(*held.tempChatId);
        if (index) {
            // The server's copy of a row shown from what the session holds may stand elsewhere (its time is the
            // server's, not this device's).
            conversationArrayList.replace(*index, std::move(held));
            placeInStoreOrder(conversationArrayList, {MergeResult::Kind::replaced, *index});
            continue;
        }
        placeInStoreOrder(conversationArrayList,
                          {MergeResult::Kind::inserted, conversationArrayList.insertAtTop(std::move(held))});
    }
    if (conversationArrayList.empty()) return;
    if (auto height = heightActivityIndicator.lock()) height->setConstant(0);
    if (auto container = viewActivityIndicator.lock()) container->setHidden(true);
    if (auto spinner = activityIndicator.lock()) {
        spinner->setHidden(true);
        spinner->stopAnimating();
    }
    isLoading = false;
    reloadChatTable();
    if (pageNumber == 1) scrollToBottom();
}

void ChatViewController::scheduledTimerForNewChat() {
    if (closed_ || (timerDatabase && timerDatabase->isValid())) return;
    timerDatabase = Timer::scheduled(services_.mainLoop(), unsentFlushInterval, true, {},
                                     [weak = weakSelf()](Timer&) {
                                         if (auto screen = weak.lock()) screen->flushOnTimer();
                                     });
}

void ChatViewController::getAccessToken(bool isCalledFromReconnect, const std::string& channelIdOfRequest,
                                        const std::string&) {
    if (closed_ || loggedOut_ || tokenRequestPending_) return;
    tokenRequestPending_ = true;
    tokenAskedAt_ = services_.mainLoop().clock().uptime();
    auto weak = weakSelf();
    services_.apiClient().getAccessTokenByChannelId(
        channelIdOfRequest,
        [weak, isCalledFromReconnect](const WebResponnse& reply) {
            auto screen = weak.lock();
            if (!screen || screen->closed_) return;
            screen->tokenRequestPending_ = false;
            screen->handleTokenReply(reply, isCalledFromReconnect);
        },
        [weak](std::optional<std::string> text) {
            auto screen = weak.lock();
            if (!screen || screen->closed_) return;
            screen->tokenRequestPending_ = false;
            screen->handleTokenFailure(text.value_or("nil"));
        });
}

void ChatViewController::intiEventListner() {
    // The composer's preview screen closed without sending: the picked files are dropped.
    EventBus::shared().addObserver(std::weak_ptr<const void>(self()), "CalledAfterSelectedPreviewUnSend",
                                   [weak = weakSelf()](const Notification& notification) {
                                       if (auto screen = weak.lock()) screen->handleUnSelectedPreviewEvent(notification);
                                   });
    EventBus::shared().addObserver(std::weak_ptr<const void>(self()), "CalledAfterSelectedPreviewSend",
                                   [weak = weakSelf()](const Notification& notification) {
                                       if (auto screen = weak.lock()) screen->handleSelectedPreviewEvent(notification);
                                   });
}

void ChatViewController::scrollToBottom() {
    scrollToShow({});
}

void ChatViewController::scrollToShow(const std::string& tempChatIdOfRow) {
    if (conversationArrayList.empty()) return;
    services_.mainLoop().post([weak = weakSelf(), tempChatIdOfRow] {
        auto screen = weak.lock();
        if (!screen || screen->closed_ || screen->conversationArrayList.empty()) return;
        auto table = screen->chatTableView.lock();
        if (!table) return;
        table->scrollToRow(IndexPath(0, 0), TableView::ScrollPosition::top, false);
        // A row the store lists below newer ones is scrolled to as little as brings it into view. The rows
        // drawn on the way are measured then, and may move it out again: a few tries settle it.
        const auto index = screen->conversationArrayList.indexOfTempChatId(tempChatIdOfRow);
        if (!index || *index == 0) return;
        const IndexPath row(static_cast<int>(*index), 0);
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto visible = table->indexPathsForVisibleRows();
            if (std::find(visible.begin(), visible.end(), row) != visible.end()) return;
            table->scrollToRow(row, TableView::ScrollPosition::none, false);
        }
    });
}

void ChatViewController::registerTableViewCells() {
    // Each message cell's nib under the reuse identifier the rows ask for; a nib that is missing or does
    // not load is reported by the loader, and its rows fall back to no cell.
    if (auto table = chatTableView.lock()) registerMessageCells(*table);
}

void ChatViewController::setCardView(View& view) {
    auto& layer = view.layer();
    layer.setMasksToBounds(false);
    layer.setShadowOffset(Size{0, 0});
    layer.setShadowRadius(0.7);
    layer.setShadowOpacity(0.3f);
}

} // namespace zorvane
