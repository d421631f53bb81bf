// Sending a new chat, the unsent-message queue and its flush, and the server's acknowledgement.
#include "chat/ChatViewController.h"

#include "chat/ChatRowBuilder.h"
#include "chat/ChatTimeTexts.h"
#include "chat/HistoryPageMerge.h"
#include "chat/OutgoingMessageRow.h"
#include "chat/UploadsInFlight.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/UtilsClassChat.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Log.h"
#include "platform/hub/HubArgument.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/hub/HubConnectionState.h"
#include "platform/hub/HubProtocol.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "records/SendMessageModel.h"
#include "store/DatabaseChat.h"
#include "toolkit/Toast.h"
#include "toolkit/ToastPresentation.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>

namespace zorvane {
namespace {

std::optional<std::int64_t> decimalTopicId(const std::string& text) {
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || next != end) return std::nullopt;
    return value;
}

bool isAcknowledgementError(const std::optional<std::string>& errorCode) {
    return errorCode == "101" || errorCode == "102";
}

// Work written while the customer was a visitor (no address), and taken with the store by the customer who
// signed in, goes out under that customer: under no address the server refuses it. Only the store's owner, as
// whoseStoreIs answers it, is presented when it goes (`visitorsWorkIsFor`). Work that names a customer keeps its
// own.
void stampAdoptedWork(NewChatMessage& item) {
    if (CustomUserDefaultChat::namesCustomer(item.emailaddress.value_or(""))) return;
    const auto& settings = CustomUserDefaultChat::sheard();
    auto email = settings.getCustomerEmail();
    if (!CustomUserDefaultChat::namesCustomer(email)) return;
    // The organisation's greeting keeps the organisation's name.
    if (item.isFromWidget.value_or(true)) item.name = settings.getCustomerName();
    item.emailaddress = std::move(email);
    item.contactNo = settings.getCustomerPhoneNumber();
    item.cnic = settings.getCustomerCnic();
}

} // namespace

NewChatMessage ChatViewController::makeNewChatMessage(const std::string& type, const std::string& txtMessage,
                                                      const std::string& tempChatIDStr,
                                                      const std::string& conversationUUID,
                                                      const std::string& channelID, bool isFromWidget) const {
    auto& settings = CustomUserDefaultChat::sheard();
    NewChatMessage record;
    record.id = 0;
    record.tempChatId = tempChatIDStr;
    record.customerId = cusId;
    record.name = isFromWidget ? customerName : settings.getOrganizationName();
    record.cnic = customerCNIC;
    record.contactNo = customerMobileNumber;
    record.emailaddress = customerEmail;
    record.agentId = agentId;
    record.groupId = groupId;
    record.message = txtMessage;
    record.source = "Mobile_IOS";
    record.conversationUId = conversationUUID;
    record.isResolved = false;
    record.isWelcomeMessage = type == "welcomeMessage";
    record.connectionId = settings.getsaveConnectionId();
    record.isFromWidget = isFromWidget;
    record.notifyMessage = "";
    record.channelid = channelID;
    record.type = type;
    record.documentOrignalname = "";
    record.documentName = "";
    record.documentType = "";
    record.mobileToken = fcmtoken;
    record.timezone = UtilsClassChat::sheard().getCurrentLocalTimeZone();
    // A caption belongs to the attachment it was written for (a file message takes its own from the upload);
    // whatever the settings still hold of one (a removal a kill cut short), no text carries it.
    record.caption = "";
    record.topicId = decimalTopicId(topicId);
    record.topicMessage = topicMessage;
    record.timestamp = getCurretDateTime(services_.mainLoop().clock().now());
    record.voiceDuration = voiceDurationOfRow(tempChatIDStr);
    record.callerAppType = UtilsClassChat::sheard().callerAppType();
    return record;
}

void ChatViewController::sendNewChat(const std::string& type, const std::string& txtMessage,
                                     const std::vector<UploadNewFilesData>& uploadFilesDataOfMessage,
                                     const std::string& tempChatIDStr, const std::string& conversationUUID,
                                     const std::string& channelID, const std::string&, bool isFromWidget) {
    if (closed_) return;
    CustomUserDefaultChat::sheard().saveIsResolved(false);
    if (type == "file") {
        auto [records, kept] = queueFileMessages(uploadFilesDataOfMessage, conversationUUID, channelID, isFromWidget);
        if (!kept) holdUnkept(unkeptFileSends(records, uploadFilesDataOfMessage));
        for (auto& record : records) sendQueuedNow(std::move(record));
    } else if (!txtMessage.empty()) {
        if (auto record = queueTextMessage(type, txtMessage, tempChatIDStr, conversationUUID, channelID, isFromWidget))
            sendQueuedNow(std::move(*record));
    }
    if (auto input = msgTextField.lock()) input->resignFirstResponder();
}

std::vector<NewChatMessage> ChatViewController::fileMessages(const std::vector<UploadNewFilesData>& files,
                                                             const std::string& conversationUUID,
                                                             const std::string& channelID, bool isFromWidget) const {
    std::vector<NewChatMessage> records;
    for (const auto& file : files)
        records.push_back(withUploadedFile(makeNewChatMessage("file", file.documentOrignalName.value_or(""),
                                                              file.tempChatId.value_or(""), conversationUUID,
                                                              channelID, isFromWidget),
                                           file));
    return records;
}

ChatViewController::QueuedFileMessages ChatViewController::queueFileMessages(
    const std::vector<UploadNewFilesData>& files, const std::string& conversationUUID, const std::string& channelID,
    bool isFromWidget) {
    auto records = fileMessages(files, conversationUUID, channelID, isFromWidget);
    // Queued before they go out, like a text: if the process ends before the server has one, the next start
    // sends it again (the server takes a tempChatId once); without an open connection it waits there for the
    // flush after the reconnect.
    const bool kept = dbChatObj->runInTransaction([&] {
        for (const auto& record : records) dbChatObj->SaveNewChatTemprory(pageNumber, record);
    });
    return {std::move(records), kept};
}

std::vector<DatabaseChat::UnkeptSend> ChatViewController::unkeptFileSends(
    const std::vector<NewChatMessage>& records, const std::vector<UploadNewFilesData>& files) const {
    std::vector<DatabaseChat::UnkeptSend> sends;
    for (std::size_t i = 0; i < records.size() && i < files.size(); ++i) {
        const auto index = conversationArrayList.indexOfTempChatId(records[i].tempChatId.value_or(""));
        if (!index) continue;
        sends.push_back({.row = conversationArrayList[*index], .message = records[i], .uploaded = files[i]});
    }
    return sends;
}

std::optional<NewChatMessage> ChatViewController::queueTextMessage(const std::string& type,
                                                                   const std::string& txtMessage,
                                                                   const std::string& tempChatIDStr,
                                                                   const std::string& conversationUUID,
                                                                   const std::string& channelID, bool isFromWidget) {
    auto record = makeNewChatMessage(type, txtMessage, tempChatIDStr, conversationUUID, channelID, isFromWidget);
    auto row = addSendMessageTemp(record, services_.mainLoop().clock().now());
    // Kept first, its row and its queued copy in one commit: if the process ends once the message is
    // out, the next start still has it and sends it again under the same tempChatId, which the server
    // takes once. Sent first, it could reach the server and yet be missing here, and be written again.
    const bool kept = dbChatObj->runInTransaction([&] {
        if (type == "welcomeMessage") storeSentWelcomeRow(row);
        else dbChatObj->saveChatIntoData(false, pageNumber, row);
        dbChatObj->SaveNewChatTemprory(pageNumber, record);
    });
    // The organisation's greeting is shown by the welcome rows, and has no resend: it goes with the customer's
    // text after it.
    const bool greeting = type == "welcomeMessage";
    if (!kept) holdUnkept({{.row = greeting ? welcomeRowToStore(row) : row, .message = record}});
    if (!greeting) appendNewChatMessage(std::move(row), false);
    return record;
}

void ChatViewController::holdUnkept(std::vector<DatabaseChat::UnkeptSend> sends) {
    if (sends.empty()) return;
    // The customer's session holds it for every screen of the customer's until the server has it or the
    // store takes it; meanwhile it goes out as a queued message does.
    Log::print("The message could not be stored; it is held until the store can keep it, and sent meanwhile");
    bool keptOnDisk = true;
    for (auto& send : sends) keptOnDisk = dbChatObj->holdUnkeptSend(std::move(send)) && keptOnDisk;
    // Nothing on the device could take it: the customer is told that a quit before it goes loses it.
    if (!keptOnDisk) showToast(std::string(keptWhileOpenText));
}

bool ChatViewController::isOnItsWay(const std::string& tempChatIdOfMessage) {
    if (tempChatIdOfMessage.empty()) return false;
    if (dbChatObj->chechIfNewMessageExistWithTempId(tempChatIdOfMessage)) return true;
    const auto held = dbChatObj->unkeptSend(tempChatIdOfMessage);
    return held && held->message && !held->failed;
}

bool ChatViewController::canSendNow() const {
    return chatHubConnection && chatHubConnection->state() == HubConnectionState::connected && !joinPending_;
}

bool ChatViewController::isConversationOnline() const { return canSendNow(); }

void ChatViewController::sendQueuedNow(NewChatMessage record) {
    if (!canSendNow()) return;
    // While the queue goes one message at a time, it waits its turn there.
    if (cuts().oneAtATime()) {
        if (callOfMessage_.empty()) sendBulkMessagesEvent();
        return;
    }
    // Stored a while ago perhaps (a delayed send): it goes out under the connection it is sent on.
    record.connectionId = CustomUserDefaultChat::sheard().getsaveConnectionId();
    auto arguments = HubArgument::list(record, true);
    if (!arguments) return;
    const auto bytes = HubProtocol::invocationSize("NewChat", *arguments);
    if (refusedForItsSize(record.tempChatId.value_or(""), bytes)) return;
    if (chatHubConnection->sendArguments("NewChat", std::move(*arguments)))
        (void)noteCall({record.tempChatId.value_or("")}, bytes);
}

HubCuts& ChatViewController::cuts() {
    if (dbChatObj) cuts_->readIn(*dbChatObj, serverUrl);
    return *cuts_;
}

std::size_t ChatViewController::flushCallBudget() {
    const auto limit = cuts().limit(serverUrl);
    return limit ? std::min(flushCallBudget_, limit->bytes) : flushCallBudget_;
}

void ChatViewController::forgetCalls() {
    unansweredCalls_.clear();
    callOfMessage_.clear();
}

std::uint64_t ChatViewController::noteCall(std::vector<std::string> tempChatIds, std::size_t bytes) {
    const auto number = ++callsWritten_;
    for (const auto& id : tempChatIds)
        callOfMessage_[id] = number;
    unansweredCalls_.emplace(number, SentCall{.tempChatIds = std::move(tempChatIds), .bytes = bytes});
    // The oldest goes unanswered: nothing says the server took it.
    if (unansweredCalls_.size() > keptUnansweredCalls) (void)forgetCall(unansweredCalls_.begin()->first);
    return number;
}

std::optional<std::size_t> ChatViewController::forgetCall(std::uint64_t number) {
    const auto found = unansweredCalls_.find(number);
    if (found == unansweredCalls_.end()) return std::nullopt;
    const auto bytes = found->second.bytes;
    for (const auto& id : found->second.tempChatIds)
        if (const auto message = callOfMessage_.find(id);
            message != callOfMessage_.end() && message->second == number)
            callOfMessage_.erase(message);
    unansweredCalls_.erase(found);
    return bytes;
}

void ChatViewController::callAnswered(std::uint64_t number) {
    if (const auto bytes = forgetCall(number)) noteCarried(*bytes);
}

void ChatViewController::noteCarried(std::size_t bytes) {
    std::vector<NewChatMessage> requeued;
    // The texts the withdrawal frees are queued again, in the order typed, in the commit that withdraws the
    // limit: a screen closed or a process ended right after finds them queued, and its next join sends them.
    const auto requeue = [&](std::vector<std::string> freed) {
        if (loggedOut_) return;
        for (const auto& id : inTypedOrder(std::move(freed)))
            if (auto record = requeueFailedText(id)) requeued.push_back(std::move(*record));
    };
    if (!cuts().carried(dbChatObj.get(), serverUrl, bytes, requeue)) return;
    Log::print("The server took a hub message of " + std::to_string(bytes) +
               " bytes: a limit under it that its words did not name goes");
    if (requeued.empty()) return;
    // Sent after the work under way: the server takes a message as large, and a provisional id once.
    (void)afterDelay(0, [requeued = std::move(requeued)](ChatViewController& screen) {
        for (const auto& record : requeued) {
            const auto id = record.tempChatId.value_or("");
            if (!screen.callOfMessage_.contains(id) && screen.isOnItsWay(id)) screen.sendQueuedNow(record);
        }
    });
}

std::vector<std::string> ChatViewController::inTypedOrder(std::vector<std::string> tempChatIds) const {
    // The list holds the rows newest first; a row it does not show (of another conversation) goes last, by
    // when it was typed as the store keeps it.
    std::map<std::string, std::optional<Date>> typedAt;
    for (const auto& id : tempChatIds)
        if (!conversationArrayList.indexOfTempChatId(id)) {
            const auto row = dbChatObj->storedFailedRow(id);
            typedAt[id] = row ? row->createdOn : std::nullopt;
        }
    const auto place = [&](const std::string& id) {
        const auto index = conversationArrayList.indexOfTempChatId(id);
        const auto unshown = typedAt.find(id);
        return std::pair(index ? conversationArrayList.size() - *index : conversationArrayList.size() + 1,
                         unshown == typedAt.end() ? std::nullopt : unshown->second);
    };
    std::ranges::stable_sort(tempChatIds, {}, place);
    return tempChatIds;
}

void ChatViewController::messageAnswered(const std::string& tempChatId) {
    if (const auto found = callOfMessage_.find(tempChatId); found != callOfMessage_.end())
        callAnswered(found->second);
    // Read by the server: no end before counts against it any more.
    cuts().forget(dbChatObj.get(), tempChatId);
}

void ChatViewController::serverHolds(const std::string& tempChatId) {
    const auto failure = tempChatId.empty() ? std::nullopt : cuts().failure(tempChatId);
    if (!failure) return;
    // Failed here, yet the server has it: it is delivered, and what the server shows of its size outweighs a
    // close that named none. The store follows once it can, as it does for an answer the disk refused.
    cuts().forgetFailure(nullptr, tempChatId);
    dbChatObj->settleTextTheServerHolds(tempChatId);
    if (const auto index = conversationArrayList.indexOfTempChatId(tempChatId);
        index && conversationArrayList[*index].isFailed == true) {
        conversationArrayList.modify(*index, [](ConversationsByUUID& row) { row.isFailed = false; });
        reloadRow(*index);
    }
    if (failure->onATooBigCloseAlone) noteCarried(failure->bytes);
}

void ChatViewController::sendNextInTurn() {
    // The one sent alone has been answered: the next goes.
    if (queueHeldBack_ && callOfMessage_.empty()) sendBulkMessagesEvent();
}

bool ChatViewController::writeCall(const std::string& method, Result<boost::json::array> arguments,
                                   std::function<void(Result<boost::json::value>)> then) {
    if (!chatHubConnection || chatHubConnection->state() != HubConnectionState::connected) return false;
    if (!arguments) {
        Log::print("\"" + method + "\" cannot be encoded: " + arguments.error().message);
        return false;
    }
    const auto number = noteCall({}, HubProtocol::invocationSize(method, *arguments));
    chatHubConnection->invokeArguments(
        method, std::move(*arguments),
        [weak = weakSelf(), number, then = std::move(then)](Result<boost::json::value> outcome) {
            if (HubConnectionInterface::answeredByServer(outcome))
                if (auto screen = weak.lock()) screen->callAnswered(number);
            if (then) then(std::move(outcome));
        });
    return true;
}

bool ChatViewController::settleCallCutBy(const std::optional<Error>& end) {
    auto calls = std::exchange(unansweredCalls_, {});
    forgetCalls();
    // A stop of the widget's own says nothing of what it had written.
    if (!end) return false;
    const auto close = HubConnectionInterface::serverClose(*end);
    // A close naming the server's limit is about every unanswered call over it; any other end, a WebSocket
    // close for a message too big included (it names no size), about the largest unanswered (the server
    // answers in any order, so the order of writing says nothing of where it stopped). A smaller call, written
    // before or after, is not held against.
    const auto namedIn = close ? HubCuts::limitNamedIn(close->words) : std::nullopt;
    const std::size_t namedLimit = namedIn.value_or(0);
    const bool named = namedLimit >= smallestLimitLearned;
    std::size_t largest = 0;
    for (const auto& [number, call] : calls)
        largest = std::max(largest, call.bytes);
    const auto carried = cuts().largestCarried(serverUrl);
    // A close for a message too big at a call no larger than one the server took says nothing of its size.
    const bool tooBig = close && close->messageTooBig && !named && largest > carried;
    if (named && cuts().learnLimit(dbChatObj.get(), serverUrl, {.bytes = namedLimit, .words = close->words}))
        Log::print("The server takes no hub message over " + std::to_string(namedLimit) + " bytes");
    struct Suspect {
        std::vector<std::string> onTheWay;
        std::size_t bytes = 0;
    };
    std::vector<Suspect> suspects;
    for (const auto& [number, call] : calls) {
        if (named ? call.bytes <= namedLimit : call.bytes != largest) continue;
        Suspect suspect{.bytes = call.bytes};
        for (const auto& id : call.tempChatIds)
            if (isOnItsWay(id)) suspect.onTheWay.push_back(id);
        if (!suspect.onTheWay.empty()) suspects.push_back(std::move(suspect));
    }
    // A run of ends is at one text: the others unanswered at this end start theirs over.
    const auto endRunsBut = [&](const std::string& text) {
        for (const auto& [number, call] : calls)
            for (const auto& id : call.tempChatIds)
                if (id != text) cuts().endRunOf(dbChatObj.get(), id);
    };
    // At another call than the customer's messages (a rating, a catch-up), or at nothing: nothing of theirs
    // is held against it, and the next join sends again whatever is unanswered.
    const bool serversWords = close && !close->nothingReceived;
    // Without a word of the server's, an end says something of a call only where the connections have not
    // carried one as large: otherwise it is the network's (a drop, a time-out), and held against nothing.
    if (suspects.empty() || (!named && !serversWords && largest <= carried)) {
        endRunsBut({});
        return false;
    }
    const std::string words = close ? close->words : std::string();
    if (named) {
        // Each of them was over the limit: a text alone is refused now; the texts of a call of several go
        // within the limit next time, where one alone over it is refused before it goes.
        for (const auto& suspect : suspects)
            if (suspect.onTheWay.size() == 1) refuseMessage(suspect.onTheWay.front(), suspect.bytes, words);
        endRunsBut({});
        return true;
    }
    if (const auto several = std::ranges::find_if(
            suspects, [](const Suspect& suspect) { return suspect.onTheWay.size() > 1; });
        several != suspects.end()) {
        // Which of them the connection would not carry is not known: the next flush sends them in smaller
        // calls, down to one message alone. That costs nothing, whatever ended the connection.
        flushCallBudget_ = std::min(flushCallBudget_, std::max<std::size_t>(several->bytes / 2, 1));
        Log::print("The connection ended at a flush call of " + std::to_string(several->bytes) +
                   " bytes; the next flush keeps each call within " + std::to_string(flushCallBudget_) +
                   " bytes");
        return serversWords;
    }
    if (suspects.size() > 1) {
        // Texts alone in calls of one size: which of them it was is unclear. They go one at a time until each
        // is answered or failed, so that the next end names one.
        std::vector<std::string> unclear;
        for (const auto& suspect : suspects)
            unclear.insert(unclear.end(), suspect.onTheWay.begin(), suspect.onTheWay.end());
        Log::print("The connection ended at " + std::to_string(unclear.size()) +
                   " messages of as many bytes; the queue goes one message at a time until each is answered");
        cuts().suspect(unclear);
        return serversWords;
    }
    const auto& text = suspects.front().onTheWay.front();
    endRunsBut(text);
    if (tooBig && largest >= smallestLimitLearned) {
        // One text alone at the close: it is refused now, and a text as long is refused before it goes, until
        // the server shows it took one as long (its answer, its echo, its row in a catch-up or a page).
        const HubCuts::Limit limit{.bytes = largest - 1, .words = words};
        if (cuts().learnLimit(dbChatObj.get(), serverUrl, limit))
            Log::print("The server closed the connection at a hub message of " + std::to_string(largest) +
                       " bytes for its size; until it takes one as large, none as large is sent");
        refuseMessage(text, largest, words, true, true);
        return true;
    }
    // Closed for a message too big at a size the server took: a close for its size is not what it was, and no
    // text of that size is refused for it; ends enough fail it with a resend offered.
    countEndAgainst(text, suspects.front().bytes, serversWords && !(close && close->messageTooBig), words);
    return serversWords;
}

void ChatViewController::countEndAgainst(const std::string& tempChatId, std::size_t bytes, bool close,
                                         const std::string& words) {
    const auto counted = cuts().countEnd(dbChatObj.get(), tempChatId, close);
    if (counted.closes >= closesThatRefuse) return refuseMessage(tempChatId, bytes, words);
    if (counted.ends >= endsThatFail) failTextLostWith(tempChatId, bytes);
}

bool ChatViewController::refusedForItsSize(const std::string& tempChatId, std::size_t bytes) {
    const auto limit = cuts().limit(serverUrl);
    if (tempChatId.empty() || !limit || bytes <= limit->bytes) return false;
    refuseMessage(tempChatId, bytes, limit->words, false, !HubCuts::namedByTheServer(*limit));
    return true;
}

void ChatViewController::refuseMessage(const std::string& tempChatId, std::size_t bytes,
                                       const std::string& serverWords, bool sent, bool onATooBigCloseAlone) {
    // Sent again as it is, it would meet the same close and cut what goes behind it: it leaves the queue, failed,
    // with why beside it (as a file over the server's limit), and its row offers no resend.
    const auto limit = cuts().limit(serverUrl);
    std::string cause;
    if (bytes > (limit ? limit->bytes : BulkNewChatCalls::defaultBudget)) {
        cause = "too long for the server: its hub message of " + std::to_string(bytes) + " bytes ";
        cause += sent || !limit ? "closed the connection"
                                : "is over the " + std::to_string(limit->bytes) + " bytes the server takes";
    } else {
        cause = "the server closed the connection at its hub message";
    }
    if (!serverWords.empty()) cause += serverSays(serverWords);
    Log::print("Message " + tempChatId + " failed: " + cause);
    unansweredFlushes_.erase(tempChatId);
    if (!withdrawRefusedTopicChoice(tempChatId))
        markUnsentRowFailed(tempChatId, HubCuts::Failure{.cause = std::move(cause),
                                                         .bytes = bytes,
                                                         .sendingAgainCannotHelp = true,
                                                         .onATooBigCloseAlone = onATooBigCloseAlone,
                                                         .refusedBeforeItWent = !sent});
}

void ChatViewController::failTextLostWith(const std::string& tempChatId, std::size_t bytes) {
    // Without a word of the server's the network may be the cause: it leaves the queue so that what was typed
    // after it goes out, and its row offers to send it again.
    const std::string cause = "the connection was lost each time it was sent (" +
                              std::to_string(endsThatFail) + " times, " + std::to_string(bytes) +
                              " bytes): it may be longer than the server takes";
    Log::print("Message " + tempChatId + " failed: " + cause);
    unansweredFlushes_.erase(tempChatId);
    if (!withdrawRefusedTopicChoice(tempChatId))
        markUnsentRowFailed(tempChatId, HubCuts::Failure{.cause = cause, .bytes = bytes});
}

std::optional<UploadFailure> ChatViewController::textFailure(const std::string& tempChatId) const {
    // The session notes the failures of texts beside those of uploads, by the row's id: a text's is one of
    // these.
    const auto index = conversationArrayList.indexOfTempChatId(tempChatId);
    if (!index || chooseRow(conversationArrayList[*index]).kind != RowKind::ownText) return std::nullopt;
    if (dbChatObj) cuts_->readIn(*dbChatObj, serverUrl);
    const auto failure = cuts_->failure(tempChatId);
    if (!failure) return std::nullopt;
    return UploadFailure{.cause = failure->cause,
                         .refused = failure->sendingAgainCannotHelp,
                         .sendingAgainCannotHelp = failure->sendingAgainCannotHelp};
}

std::optional<UploadFailure> ChatViewController::textRefusal(const std::string& tempChatId) const {
    auto failure = textFailure(tempChatId);
    if (!failure || !failure->sendingAgainCannotHelp) return std::nullopt;
    return failure;
}

void ChatViewController::joinCompleted() {
    joinPending_ = false;
    // What waited in the queue, texts typed during the join included, goes out before anything new.
    sendBulkMessagesEvent();
}

bool ChatViewController::resendFailedText(const std::string& tempChatIdOfRow) {
    auto record = requeueFailedText(tempChatIdOfRow);
    if (!record) return false;
    sendQueuedNow(std::move(*record));
    return true;
}

std::optional<NewChatMessage> ChatViewController::requeueFailedText(const std::string& tempChatIdOfRow) {
    if (closed_ || tempChatIdOfRow.empty()) return std::nullopt;
    const auto index = conversationArrayList.indexOfTempChatId(tempChatIdOfRow);
    // A row the list does not hold (of another conversation) goes again as the store, or else the customer's
    // session, keeps it: freed, it is never left failed with its reason forgotten.
    std::optional<ConversationsByUUID> unshown;
    if (!index) {
        unshown = dbChatObj->storedFailedRow(tempChatIdOfRow);
        if (const auto held = unshown ? std::nullopt : dbChatObj->unkeptSend(tempChatIdOfRow); held && held->failed)
            unshown = held->row;
        if (!unshown) return std::nullopt;
        unshown->isFailed = true;
    }
    const auto& row = index ? conversationArrayList[*index] : *unshown;
    if (row.isFailed != true || chooseRow(row).kind != RowKind::ownText) return std::nullopt;
    // The same provisional id: the server tells a resend from a new message, and takes it once.
    const auto conversation =
        row.conversationUid && !row.conversationUid->empty() ? *row.conversationUid : conversationUuID;
    const auto record = makeNewChatMessage(row.type.value_or("text"), row.content.value_or(""), tempChatIdOfRow,
                                           conversation, channelId, true);
    unansweredFlushes_.erase(tempChatIdOfRow);
    // Its new send is judged afresh.
    cuts().forgetFailure(dbChatObj.get(), tempChatIdOfRow);
    cuts().forget(dbChatObj.get(), tempChatIdOfRow);
    auto unfailed = row;
    unfailed.isFailed = false;
    const bool kept = dbChatObj->runInTransaction([&] {
        // A row the store could not keep when it was typed is kept now.
        if (dbChatObj->chechIfMessageExistWithTempId(tempChatIdOfRow))
            dbChatObj->updateFailedStatus(tempChatIdOfRow, false);
        else
            dbChatObj->saveChatIntoData(false, pageNumber, unfailed);
        dbChatObj->SaveNewChatTemprory(pageNumber, record);
    });
    // Still no room: the customer's session holds it on its way. Inside a transaction of a listener's (a
    // withdrawal the server's answer brought), it is kept only once that commits: held if it rolls back.
    if (!kept) holdUnkept({{.row = unfailed, .message = record}});
    else
        dbChatObj->whenWritesEnd([store = dbChatObj, held = DatabaseChat::UnkeptSend{.row = unfailed, .message = record}](
                                     bool committed) mutable {
            if (committed) return store->forgetUnkeptSend(held.row.tempChatId.value_or(""));
            Log::print("The message could not be stored; it is held until the store can keep it, and sent meanwhile");
            store->holdUnkeptSend(std::move(held));
        });
    if (index) {
        conversationArrayList.modify(*index, [](ConversationsByUUID& shown) { shown.isFailed = false; });
        reloadRow(*index);
    }
    return record;
}

void ChatViewController::addTempItemToList(const NewChatMessage& sendMessageModel, bool isAddedToDB) {
    appendNewChatMessage(addSendMessageTemp(sendMessageModel, services_.mainLoop().clock().now()), isAddedToDB);
}

void ChatViewController::appendNewChatMessage(ConversationsByUUID conversationsByUUID, bool isAddedToDB) {
    if (isAddedToDB) dbChatObj->saveChatIntoData(false, pageNumber, conversationsByUUID);
    const auto tempChatIdOfRow = conversationsByUUID.tempChatId.value_or("");
    // Moved, not copied: an attachment's row carries its whole content. It goes where the store lists it,
    // below rows stamped later by a clock ahead of this device's, and is brought into view there.
    placeInStoreOrder(
        conversationArrayList,
        {MergeResult::Kind::inserted, conversationArrayList.insertAtTop(std::move(conversationsByUUID))});
    reloadChatTable();
    scrollToShow(tempChatIdOfRow);
}

void ChatViewController::showToast(const std::string& strMessage) { Toast::show(strMessage, *this); }

void ChatViewController::flushOnTimer() {
    sendBulkMessagesEvent();
    callsAtLastFlush_ = callsWritten_;
}

bool ChatViewController::visitorsWorkIsPresented() {
    // A visitor's work is the store's owner's, whoever is presented.
    const auto presented = CustomUserDefaultChat::sheard().getCustomerEmail();
    return visitorsWorkIsFor(FileManager::defaultManager(), CustomUserDefaultChat::addressDigest(presented));
}

void ChatViewController::sendBulkMessagesEvent() {
    // The join goes first; its completion flushes.
    if (joinPending_ || !chatHubConnection || chatHubConnection->state() != HubConnectionState::connected) return;
    // What the store could not keep waits in the customer's session; it goes where it was typed among what
    // the store queued.
    auto queued = dbChatObj->unsentInTypedOrder();
    // A queued copy the store could not remove once the server had taken it waits to go with the server's
    // row, which the session holds for writing: it is not sent again.
    std::unordered_set<std::string> taken;
    for (const auto& row : DatabaseChat::unkeptRows(*uploads_->session()))
        if (row.id != 0 && row.tempChatId) taken.insert(*row.tempChatId);
    std::erase_if(queued, [&](const NewChatMessage& item) {
        return item.tempChatId && taken.contains(*item.tempChatId);
    });
    if (queued.empty()) return;
    // A flush counts against a message only when the last one on this same connection carried it too and
    // it is still waiting: without a connection, or after a new one, nothing is held against it.
    const auto connection = chatHubConnection->connectionId();
    const bool sameConnection = lastFlush_.connectionId && lastFlush_.connectionId == connection;
    const auto connectionId = CustomUserDefaultChat::sheard().getsaveConnectionId();
    const std::unordered_set<std::string> carriedLast =
        sameConnection ? std::unordered_set<std::string>(lastFlush_.tempChatIds.begin(), lastFlush_.tempChatIds.end())
                       : std::unordered_set<std::string>{};
    std::map<std::string, int> counts;
    std::vector<std::string> failing;
    std::vector<NewChatMessage> waiting;
    std::vector<NewChatMessage> sending;
    const auto presented = CustomUserDefaultChat::sheard().getCustomerEmail();
    // Read once for the flush.
    const bool visitorsWork = visitorsWorkIsPresented();
    for (auto& item : queued) {
        // Work that names another customer than the one presented is theirs, and a visitor's work is the
        // store's owner's: it never goes out in this session.
        const auto& owner = item.emailaddress.value_or("");
        if (CustomUserDefaultChat::namesCustomer(owner)
                ? CustomUserDefaultChat::isAnotherCustomersAddress(owner, presented)
                : !visitorsWork)
            continue;
        const auto id = item.tempChatId.value_or("");
        if (!id.empty()) {
            int count = unansweredFlushes_[id];
            if (carriedLast.contains(id)) ++count;
            // Written on this connection since the last periodic flush, it waits for its answer: a copy now
            // would only follow it on the same connection. This flush counts as one that carried it.
            if (const auto call = callOfMessage_.find(id);
                call != callOfMessage_.end() && call->second > callsAtLastFlush_ &&
                count < maximumUnansweredFlushes) {
                counts[id] = count;
                waiting.push_back(std::move(item));
                continue;
            }
            if (count >= maximumUnansweredFlushes) {
                failing.push_back(id);
                continue;
            }
            counts[id] = count;
        }
        item.connectionId = connectionId;
        stampAdoptedWork(item);
        sending.push_back(std::move(item));
    }
    unansweredFlushes_ = std::move(counts);
    if (!failing.empty()) {
        // A topic choice's text is withdrawn as a refused choice is, the menu offered again, and what still
        // waits of that choice goes with it: a topic leaves no failed row.
        for (const auto& id : failing)
            if (isOnItsWay(id) && !withdrawRefusedTopicChoice(id)) markUnsentRowFailed(id);
        std::erase_if(sending, [&](const NewChatMessage& item) {
            return item.tempChatId && !item.tempChatId->empty() && !isOnItsWay(*item.tempChatId);
        });
    }
    // One at a time while an end left it unclear which text it was at: the first alone, the rest once it is
    // answered.
    auto stillQueued = sending;
    stillQueued.insert(stillQueued.end(), waiting.begin(), waiting.end());
    cuts().keepSuspectsAmong(stillQueued);
    lastFlush_.connectionId = connection;
    lastFlush_.tempChatIds.clear();
    for (const auto& item : waiting) lastFlush_.tempChatIds.push_back(item.tempChatId.value_or(""));
    // The one on its way alone is answered first.
    if (cuts().oneAtATime() && !waiting.empty()) {
        queueHeldBack_ = !sending.empty();
        return;
    }
    queueHeldBack_ = cuts().oneAtATime() && sending.size() > 1;
    if (!queueHeldBack_) {
        for (const auto& item : sending) lastFlush_.tempChatIds.push_back(item.tempChatId.value_or(""));
        if (!sending.empty()) (void)sendChatToServer(sending);
        return;
    }
    // The first goes alone; one refused before it goes (over the limit learned) gives its turn to the next at
    // once, rather than leaving the queue to wait for the periodic flush.
    for (auto& item : sending) {
        const auto id = item.tempChatId.value_or("");
        if (sendChatToServer({std::move(item)})) {
            lastFlush_.tempChatIds.push_back(id);
            return;
        }
        if (!canSendNow()) return;
    }
}

bool ChatViewController::sendChatToServer(const std::vector<NewChatMessage>& sendMessageModel) {
    if (!chatHubConnection) return false;
    bool written = false;
    // In calls each within what the server can be expected to take, in the queue's order: one call carrying
    // the whole queue would be cut, and everything with it, by the sum of texts the server takes one by one.
    for (auto& call : BulkNewChatCalls::split(sendMessageModel, flushCallBudget())) {
        // A text over the server's limit as learned would only close the connection again.
        if (call.tempChatIds.size() == 1 && refusedForItsSize(call.tempChatIds.front(), call.bytes)) continue;
        if (!chatHubConnection->sendArguments("BulkNewChat", std::move(call.arguments))) return written;
        (void)noteCall(std::move(call.tempChatIds), call.bytes);
        written = true;
    }
    return written;
}

void ChatViewController::newChatReceiver(const Conversations& conversations) {
    const std::string id = conversations.tempChatId.value_or("");
    messageAnswered(id);
    const bool noErrorCode = !conversations.errorCode || conversations.errorCode->empty();
    const bool placed = conversations.conversationUid && !conversations.conversationUid->empty();
    if (noErrorCode && placed) {
        recieveNewChatResponse(conversations);
        return sendNextInTurn();
    }
    if (isAcknowledgementError(conversations.errorCode)) {
        if (auto window = Application::shared().keyWindow())
            makeToast(*window, "Error: " + conversations.errorCodeDescription.value_or(""));
    } else {
        // Neither taken nor refused in a way the widget knows: the message is not known to be on the server.
        Log::print(noErrorCode ? "NewChatReceiver: the answer for message " + id + " names no conversation"
                               : "NewChatReceiver: error code " + *conversations.errorCode + " for message " + id);
        // Only a message still waiting for the server is failed; one it has taken since stays.
        if (!isOnItsWay(id)) return sendNextInTurn();
    }
    unansweredFlushes_.erase(id);
    // The server will not take this message: it leaves the queue and its row offers to send it again; a
    // refused topic choice is offered as the menu again instead.
    if (!id.empty() && !withdrawRefusedTopicChoice(id)) markUnsentRowFailed(id);
    sendNextInTurn();
}

void ChatViewController::markUnsentRowFailed(const std::string& tempChatIdOfRow,
                                             const std::optional<HubCuts::Failure>& why) {
    // Out of the queue and failed, with why, in one commit: a process ending between the two would leave a row
    // that is neither, or one that offers a resend where sending again cannot help.
    if (why) cuts().noteFailure(tempChatIdOfRow, *why);
    else cuts().forgetFailure(nullptr, tempChatIdOfRow); // the store's goes with the row's failing
    dbChatObj->failUnsentMessage(tempChatIdOfRow, why);
    // Nothing more waits for its answer; a resend is judged afresh.
    callOfMessage_.erase(tempChatIdOfRow);
    cuts().forget(dbChatObj.get(), tempChatIdOfRow);
    if (auto held = dbChatObj->unkeptSend(tempChatIdOfRow)) {
        held->failed = true;
        dbChatObj->holdUnkeptSend(std::move(*held));
    }
    if (auto index = conversationArrayList.indexOfTempChatId(tempChatIdOfRow)) {
        conversationArrayList.modify(*index, [](ConversationsByUUID& row) { row.isFailed = true; });
        reloadRow(*index);
    }
}

bool ChatViewController::isPendingMessage(const std::string& tempChatIdOfMessage) {
    if (isOnItsWay(tempChatIdOfMessage)) return true;
    for (const auto& file : uploadFilesData)
        if (file.tempChatId == tempChatIdOfMessage) return true;
    const auto index = conversationArrayList.indexOfTempChatId(tempChatIdOfMessage);
    if (!index) return false;
    const auto& row = conversationArrayList[*index];
    return row.isNotNewChat == true && row.isUpdateStatus != true;
}

void ChatViewController::recieveNewChatResponse(const Conversations& conversations) {
    const std::string acknowledged = conversations.tempChatId.value_or("");
    if (!conversations.conversationUid || conversations.conversationUid->empty()) return;
    const auto& conversationUid = *conversations.conversationUid;
    // Only an acknowledgement of a message this screen still waits for may change its identifiers, and only
    // that of the newest the server has placed moves the screen.
    if (isPendingMessage(acknowledged)) {
        tempChatId = acknowledged;
        followNewestPlaced({{acknowledged, conversationUid, conversations.customerName, conversations.customerId,
                             conversations.groupId}});
    }
    // The uploads that belong to this message go with it; the follow-up's kind is the acknowledged one's.
    std::vector<UploadNewFilesData> uploadsOfMessage;
    for (const auto& file : uploadFilesData)
        if (file.tempChatId == conversations.tempChatId) uploadsOfMessage.push_back(file);
    // A text is settled with its server id where the server put it, in the commit that ends its queued copy:
    // an echo that does not come (the process ends, or it comes for a conversation the screen has left) leaves
    // no row without either, which a later opening would fail with a resend. An attachment is settled by its
    // echo, once its files have gone with the follow-up; the device's greeting is the organisation's row.
    const auto serverId = conversations.id.value_or(0);
    const bool settles = serverId != 0 && uploadsOfMessage.empty() && !acknowledged.empty() &&
                         conversations.isFromWidget == true && conversations.type != "welcomeMessage";
    const auto place = settles ? placeOfAnswer(acknowledged, conversationUid) : AnswerPlace{};
    dbChatObj->runInTransaction([&] {
        dbChatObj->deleteUnSendNewChatUsingTempId(acknowledged);
        if (place.stored) dbChatObj->settleOwnRow(acknowledged, serverId, conversationUid);
    });
    if (const auto index = place.provisional ? conversationArrayList.indexOfTempChatId(acknowledged) : std::nullopt) {
        conversationArrayList.modify(*index, [&](ConversationsByUUID& row) {
            row.id = serverId;
            row.conversationUid = conversationUid;
            row.isNotNewChat = true;
            row.isUpdateStatus = true;
            row.isFailed = false;
        });
        reloadRow(*index);
    }
    dbChatObj->settleUnkeptSend(acknowledged);
    unansweredFlushes_.erase(acknowledged);
    serverHolds(acknowledged);
    // The follow-up goes in every case: a server that echoes before it acknowledges still needs it to post
    // the message.
    const std::string type = !uploadsOfMessage.empty() ? "file" : conversations.type.value_or("text");
    sendPrivateMessage(conversations, type, conversations.content.value_or(""), uploadsOfMessage);
    continueTopicFlowAfterAcknowledgement(acknowledged);
}

void ChatViewController::followNewestPlaced(const std::vector<PlacedText>& placed, bool evenWhereShown) {
    std::vector<std::string> waiting;
    std::map<std::string, const PlacedText*> byText;
    for (const auto& text : placed) {
        if (text.tempChatId.empty() || text.conversationUid.empty()) continue;
        if (!isPendingMessage(text.tempChatId) || !byText.emplace(text.tempChatId, &text).second) continue;
        waiting.push_back(text.tempChatId);
    }
    if (waiting.empty()) return;
    const auto& newest = *byText.at(inTypedOrder(std::move(waiting)).back());
    // The customer is where the server put the newest text of theirs it has placed: an answer about an older
    // one, however late, does not take them back.
    if (dbChatObj->ownTextPlacedAfter(newest.tempChatId)) return;
    if (!evenWhereShown && newest.conversationUid == conversationUuID) return;
    followAnsweredMessage(newest.conversationUid, newest.customerName, newest.customerId, newest.groupId);
}

ChatViewController::AnswerPlace ChatViewController::placeOfAnswer(const std::optional<std::string>& tempChatIdOfText,
                                                                  const std::optional<std::string>& conversationUid) {
    AnswerPlace place;
    const bool named = tempChatIdOfText && !tempChatIdOfText->empty();
    place.provisional = named && conversationArrayList.indexOfTempChatId(*tempChatIdOfText).has_value();
    place.listed = place.provisional || belongsToConversation(conversationUid, conversationUuID);
    place.stored = place.listed || (named && dbChatObj->chechIfMessageExistWithTempId(*tempChatIdOfText));
    return place;
}

void ChatViewController::followAnsweredMessage(const std::string& conversationUid,
                                               const std::optional<std::string>& name,
                                               std::optional<std::int64_t> customerId,
                                               std::optional<std::int64_t> group) {
    // The server keeps the customer's messages in another conversation than the one they were written in:
    // what else waits of theirs goes there too (or with the next page stored, when it cannot now).
    if (conversationUuID != conversationUid) {
        if (rowsLeftIn_.empty()) rowsLeftIn_ = conversationUuID;
        if (dbChatObj->moveOwnUnsentRows(rowsLeftIn_, conversationUid)) rowsLeftIn_.clear();
    }
    conversationUuID = conversationUid;
    // Once nothing of theirs is left behind, the next opening opens the conversation it all went to,
    // whether or not a page has come to say so.
    if (rowsLeftIn_.empty()) CustomUserDefaultChat::sheard().saveConversationUuID(conversationUuID);
    customerName = name.value_or(customerName);
    cusId = customerId.value_or(cusId);
    groupId = group.value_or(groupId);
    CustomUserDefaultChat::sheard().saveCustomerId(customerId);
    customerIdKnown();
}

void ChatViewController::sendPrivateMessage(const Conversations& conversation, const std::string& type,
                                            const std::string& txtMessage,
                                            const std::vector<UploadNewFilesData>& uploadFilesDataOfMessage) {
    const bool isFile = type == "file";
    if (isFile && uploadFilesDataOfMessage.empty()) return;
    // Without the fields the server needs to place the message there is nothing sensible to send.
    if (!conversation.tempChatId || !conversation.customerId || !conversation.conversationUid ||
        !conversation.groupId || !conversation.isFromWidget)
        return;
    auto& settings = CustomUserDefaultChat::sheard();
    SendMessageModel payload;
    payload.tempChatId = conversation.tempChatId;
    payload.customerId = conversation.customerId;
    payload.agentId = conversation.agentId;
    payload.conversationUid = conversation.conversationUid;
    payload.conversationDetailId = conversation.id.value_or(0);
    payload.conversationId = conversation.conversationUid;
    payload.groupId = conversation.groupId;
    payload.receiverConnectionId = settings.getsaveConnectionId();
    payload.receiverName = *conversation.isFromWidget ? conversation.customerName.value_or("")
                                                      : settings.getOrganizationName();
    payload.type = type;
    payload.isFromWidget = conversation.isFromWidget;
    payload.isResolved = conversation.isFromWidget;
    payload.conversationType = isFile ? "multimedia" : "text";
    payload.icon = "";
    payload.pageId = "";
    payload.pageName = "";
    payload.timezone = UtilsClassChat::sheard().getCurrentLocalTimeZone();
    payload.voiceDuration = voiceDurationOfRow(conversation.tempChatId);
    payload.timestamp = conversation.timestamp;
    if (isFile) {
        const FileDataModel* first =
            conversation.files && !conversation.files->empty() ? &conversation.files->front() : nullptr;
        payload.message = first ? first->documentOriginalName.value_or("") : "";
        payload.documentOrignalname = payload.message;
        if (conversation.files) {
            payload.documentName = first ? first->documentName : std::nullopt;
            payload.documentType = first ? first->type : std::nullopt;
        }
        payload.caption = conversation.caption;
    } else {
        payload.message = txtMessage;
        payload.documentOrignalname = "";
        payload.documentName = "";
        payload.documentType = "";
        payload.caption = "";
    }
    (void)writeCall("SendPrivateMessage", HubArgument::list(payload, true));
}

} // namespace zorvane
