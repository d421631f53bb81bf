// History pages: the oldest row coming into view asks for the next page; each page is stored, merged
// into the list and acknowledged, and the first one starts the business-hours check.
#include "chat/ChatViewController.h"

#include "chat/ChatTimeTexts.h"
#include "chat/ConversationMerge.h"
#include "chat/HistoryPageMerge.h"
#include "client/ApiClient.h"
#include "entry/CustomUserDefaultChat.h"
#include "platform/foundation/Log.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/hub/HubConnectionState.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"
#include "store/DatabaseChat.h"

#include <algorithm>
#include <utility>

namespace zorvane {
namespace {

constexpr double historySpinnerHeight = 40;

// A status where the reply carried one, else what failed (a time-out, the reply limit passed, the key that
// did not decode); the query with the customer's address stays out.
void logHistoryFailure(const std::string& text) {
    const ApiError* error = ApiClient::currentError();
    Log::print("History page request failed: " + (error ? error->line() : text));
}

} // namespace

void ChatViewController::willDisplay(TableView&, TableViewCell&, const IndexPath& indexPath) {
    if (closed_ || indexPath.section != 0 || isLoading || conversationArrayList.empty()) return;
    if (static_cast<std::size_t>(indexPath.row) != conversationArrayList.size() - 1) return;
    // Pages run from 1 to the server's count: none past the last is asked for.
    if (pageNumber >= totalpages) return;
    ++pageNumber;
    showHistorySpinner(true);
    isLoading = true;
    getCustomerConversationByUUID(pageNumber, pageSize, conversationUuID, cusId, customerEmail);
}

void ChatViewController::getCustomerConversationByUUID(std::int64_t pageNumberOfRequest,
                                                       std::int64_t pageSizeOfRequest,
                                                       const std::string& conversationUId, std::int64_t customerId,
                                                       const std::string& email) {
    auto weak = weakSelf();
    services_.apiClient().getCustomerConversationsByEmail(
        pageNumberOfRequest, pageSizeOfRequest, conversationUId, customerId, email,
        [weak, pageNumberOfRequest](const WebResponseConversationByUUID& reply) {
            auto screen = weak.lock();
            if (screen && !screen->closed_) screen->handleHistoryReply(reply, pageNumberOfRequest);
        },
        [weak, pageNumberOfRequest](std::optional<std::string> text) {
            auto screen = weak.lock();
            if (screen && !screen->closed_) screen->handleHistoryFailure(pageNumberOfRequest, text.value_or("nil"));
        });
}

void ChatViewController::connectOnceCustomerNamed(const std::string& token) {
    // A new token speaks for no customer until a request names the customer's address: the hub would
    // refuse the join and the catch-up on it. The first history page names it and brings what came
    // meanwhile; the connection opens once it has answered, either way.
    pageOneOwed_ = true;
    auto weak = weakSelf();
    const auto connect = [weak, token] {
        auto screen = weak.lock();
        if (!screen || screen->closed_ || screen->loggedOut_ || screen->tokenResult != token) return;
        screen->connectSignalR(token);
    };
    services_.apiClient().getCustomerConversationsByEmail(
        1, pageSize, conversationUuID, cusId, customerEmail,
        [weak, connect](const WebResponseConversationByUUID& reply) {
            auto screen = weak.lock();
            if (!screen || screen->closed_) return;
            screen->customerNamed();
            if (reply.isSuccess == true) screen->pageOneStored(!reply.result || reply.result->empty() ||
                                                                screen->mergeHistoryRows(*reply.result, 1));
            connect();
        },
        [connect](std::optional<std::string> text) {
            logHistoryFailure(text.value_or("nil"));
            connect();
        });
}

void ChatViewController::handleHistoryReply(const WebResponseConversationByUUID& reply, std::int64_t requestedPage) {
    // The request named the customer to the token.
    customerNamed();
    // A reply that does not say it succeeded brings nothing to take.
    if (reply.isSuccess != true) {
        endHistoryRequest(requestedPage, true);
        validateBusinessHoursNow();
        if (requestedPage == 1) pageOneAnswered();
        return;
    }
    // Page 1 read again (a refused reply's fallback) brings rows, not a second business-hours check.
    const bool firstAnswer = requestedPage == 1 && !historyAnswered_;
    if (requestedPage == 1) historyAnswered_ = true;
    // Settled before the table reloads: showing the oldest row may ask for the next page at once.
    endHistoryRequest(requestedPage, false);
    if (reply.totalPages) totalpages = *reply.totalPages;
    bool stored = true;
    if (reply.result && !reply.result->empty()) {
        stored = mergeHistoryRows(*reply.result, requestedPage);
        sendPendingReadReceipts();
    }
    if (requestedPage == 1) pageOneStored(stored);
    if (reply.totalRecords) {
        // The server counts its own messages: the rows that came from it are those with its id.
        const auto fromServer = std::count_if(conversationArrayList.begin(), conversationArrayList.end(),
                                              [](const ConversationsByUUID& row) { return row.id != 0; });
        // Once the oldest page has come, nothing older is left to count.
        olderMessagesNotShown_ =
            reply.totalPages && requestedPage >= *reply.totalPages ? 0 : std::max<std::int64_t>(0, *reply.totalRecords - fromServer);
    }
    if (firstAnswer) validateBusinessHoursNow();
    if (requestedPage == 1) pageOneAnswered();
}

bool ChatViewController::isConversationMessage(std::size_t index) {
    if (index >= conversationArrayList.size()) return false;
    const auto& row = conversationArrayList[index];
    if (row.id != 0 || row.isFailed == true) return true;
    if (row.isFromWidget == true && row.type != "welcomeMessage") return true;
    const auto id = row.tempChatId.value_or("");
    if (id.empty() || !dbChatObj) return false;
    if (isOnItsWay(id)) return true;
    // The screen's own resolution row counts as the server's record it stands for, which takes its number
    // with its place; a record that paired with no own row is the one the server counts.
    if (isResolutionRow(row)) return dbChatObj->ownResolutionRowAwaitsRecord(id);
    // The greeting shown while no conversation is open goes out under its id with the customer's first
    // choice or text: it is counted from the moment it is shown, not only once it is on its way.
    return row.type == "welcomeMessage" && isGreetingToSend(id);
}

bool ChatViewController::isGreetingToSend(const std::string& tempChatId) {
    // Only while no conversation is open: once one is, a choice or text goes out without it.
    if (!CustomUserDefaultChat::sheard().getIsResolved()) return false;
    if (tempChatId == temppChatIdWelcomeMessage) return true;
    // Until the topics reply remembers it again, the greeting of an earlier opening, the newest row kept, is
    // the one that goes out.
    if (!temppChatIdWelcomeMessage.empty()) return false;
    const auto newest = newestStoredRow();
    return newest && newest->id == 0 && newest->tempChatId == tempChatId && newest->type == "welcomeMessage";
}

void ChatViewController::handleHistoryFailure(std::int64_t requestedPage, const std::string& text) {
    // Nothing of the page is kept; the rows shown stay, and scrolling asks for it again.
    logHistoryFailure(text);
    endHistoryRequest(requestedPage, true);
    // Without the page the ratings go all the same.
    if (requestedPage == 1) pageOneAnswered();
}

void ChatViewController::endHistoryRequest(std::int64_t requestedPage, bool askAgain) {
    showHistorySpinner(false);
    isLoading = false;
    if (askAgain && requestedPage > 1 && pageNumber == requestedPage) pageNumber = requestedPage - 1;
}

void ChatViewController::showHistorySpinner(bool isShown) {
    if (auto height = heightActivityIndicator.lock()) height->setConstant(isShown ? historySpinnerHeight : 0);
    if (auto container = viewActivityIndicator.lock()) container->setHidden(!isShown);
    if (auto spinner = activityIndicator.lock()) {
        spinner->setHidden(!isShown);
        if (isShown) spinner->startAnimating();
        else spinner->stopAnimating();
    }
}

void ChatViewController::pageOneAnswered() {
    pageOneAwaited_ = false;
    catchUpAnswered();
}

void ChatViewController::pageOneStored(bool stored) {
    if (!stored) return Log::print("History page 1 could not be stored; it is owed still");
    pageOneOwed_ = false;
    catchUpStored();
}

bool ChatViewController::mergeHistoryRows(const std::vector<ConversationsByUUID>& rows, std::int64_t requestedPage) {
    // The server's identifiers of this customer's conversation; a row without them leaves the screen's.
    const auto& first = rows.front();
    const std::string previousConversation = conversationUuID;
    if (first.conversationUid && !first.conversationUid->empty()) conversationUuID = *first.conversationUid;
    if (first.customerId.value_or(0) != 0) cusId = *first.customerId;
    auto& settings = CustomUserDefaultChat::sheard();
    settings.saveCustomerId(cusId);
    customerIdKnown();
    const bool otherConversation = conversationUuID != previousConversation;
    if (otherConversation && rowsLeftIn_.empty()) rowsLeftIn_ = previousConversation;

    std::vector<ConversationsByUUID> shown;
    shown.reserve(rows.size());
    bool followed = true;
    // A page is no catch-up: what came between the sync point and its oldest row is not in it, so it leaves
    // the sync point where it is. Only a store that has none yet starts from its newest page.
    DatabaseChat::SyncPointHold pageLeavesSyncPoint;
    // One commit for the page, not one per row.
    const bool stored = dbChatObj->runInTransaction([&] {
        // What the customer wrote before the server named their conversation (as a visitor, on this device)
        // goes into it with them.
        if (!rowsLeftIn_.empty()) (void)dbChatObj->moveOwnUnsentRows(rowsLeftIn_, conversationUuID);
        for (const auto& row : rows) {
            // The server holds this message: a queued copy is done, even when the screen that sent it
            // closed before the flush's reply (or the acknowledgement) could say so.
            if (row.id != 0 && row.tempChatId && !row.tempChatId->empty()) {
                dbChatObj->deleteUnSendNewChatUsingTempId(*row.tempChatId);
                unansweredFlushes_.erase(*row.tempChatId);
                serverHolds(*row.tempChatId);
            }
            dbChatObj->saveChatIntoData(true, requestedPage, row);
            if (!belongsToConversation(row.conversationUid, conversationUuID)) continue;
            // Shown as the store keeps it.
            auto& added = shown.emplace_back(row);
            added.createdOn = convertTimeStampToDate(row.timestamp.value_or(""));
        }
        followed = pairResolutionRecords(shown);
    });
    if (stored) rowsLeftIn_.clear();
    if (rowsLeftIn_.empty()) settings.saveConversationUuID(conversationUuID);
    if (stored && requestedPage == 1 && pageLeavesSyncPoint.point() && settings.getLastMessageId() == 0)
        DatabaseChat::moveSyncPoint(*pageLeavesSyncPoint.point());
    showRatingsNotSent();
    if (!stored) {
        // Shown as the server sent it, as a catch-up the store cannot keep is: the store, read again, lacks
        // it. Another conversation's rows leave first.
        if (otherConversation) getAllConversationLocally();
        std::reverse(shown.begin(), shown.end());
        showUnstored(std::move(shown));
        return false;
    }
    if (!otherConversation && followed &&
        mergeHistoryPage(conversationArrayList, std::move(shown))) {
        reloadChatTable();
        // The first page opens at the newest row, even when the reload has already asked for the next.
        if (requestedPage == 1) scrollToBottom();
        return stored;
    }
    // Another conversation, or rows that belong between those shown: the store has them in order.
    getAllConversationLocally();
    if (conversationArrayList.empty()) reloadChatTable();
    return stored;
}

void ChatViewController::showUnstored(std::vector<ConversationsByUUID> oldestFirst) {
    std::vector<MergeResult> merged;
    for (auto& row : oldestFirst) {
        if (row.id != 0 && isResolutionRow(row)) unstoredResolutions_.push_back(row);
        merged.push_back(placeInStoreOrder(conversationArrayList, mergeIntoConversation(conversationArrayList,
                                                                                          std::move(row),
                                                                                          WhenAlreadyShown::replace)));
    }
    showAllMerged(merged);
}

void ChatViewController::sendPendingReadReceipts() {
    // Each unseen agent row is owed one receipt, queued once; the queue goes out while the connection is
    // open and waits for the next open otherwise (page 1 usually comes before the connection opens).
    for (const auto& row : conversationArrayList) {
        if (row.isFromWidget == true || row.isSeen == true || row.id == 0) continue;
        if (receiptsOwed_.insert(row.id).second) owedReceipts_.push_back(row.id);
    }
    sendOwedReceipts();
}

void ChatViewController::sendOwedReceipts() {
    if (owedReceipts_.empty() || !chatHubConnection || chatHubConnection->state() != HubConnectionState::connected)
        return;
    // A batch per turn of the loop: a page of thousands of unseen rows must not hold it.
    std::vector<std::int64_t> sent;
    while (!owedReceipts_.empty() && sent.size() < receiptsPerTurn) {
        const std::int64_t id = owedReceipts_.front();
        if (!writeCallOf("ReadReceipt", readReceiptFor(id))) break;
        owedReceipts_.pop_front();
        sent.push_back(id);
    }
    markRowsSeen(sent);
    if (!owedReceipts_.empty() && sent.size() == receiptsPerTurn) {
        receiptsWork_.cancel();
        receiptsWork_ = afterDelay(0, [](ChatViewController& screen) { screen.sendOwedReceipts(); });
    }
}

} // namespace zorvane
