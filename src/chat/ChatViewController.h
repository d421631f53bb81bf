#pragma once

#include "chat/BulkNewChatCalls.h"
#include "chat/ChatServices.h"
#include "chat/ConversationList.h"
#include "chat/ConversationMerge.h"
#include "chat/HubCuts.h"
#include "chat/OfflineReason.h"
#include "chat/SendFeedbackProtocol.h"
#include "chat/UploadFailure.h"
#include "chat/UploadsInFlight.h"
#include "client/ApiClient.h"
#include "composer/PendingAttachment.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/URL.h"
#include "platform/hub/HubArgument.h"
#include "platform/hub/HubListenerHandle.h"
#include "platform/runloop/ScheduledWork.h"
#include "platform/ui/Color.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/TextViewDelegate.h"
#include "platform/ui/ViewController.h"
#include "records/Conversations.h"
#include "records/NewChatMessage.h"
#include "records/ReadReceiptRequest.h"
#include "records/RecieveMessage.h"
#include "records/UploadFilesDataModel.h"
#include "records/WebResponnse.h"
#include "records/WebResponseForOrganization.h"
#include "records/WebResponseForTopics.h"
#include "store/DatabaseChat.h"

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zorvane {

class ActivityIndicator;
class AudioRecorder;
class Button;
class CollectionView;
class CollectionViewCell;
class FlowLayout;
class HubConnectionInterface;
class DispatchQueue;
class Image;
class ImageView;
class Label;
class Layer;
class LayoutConstraint;
class TableView;
class TextView;
class Timer;
class View;
struct Notification;

class ChatHubConnectionDelegate;
class CustomerSession;
class DocumentPickerDelegate;
class DocumentPickerViewController;
class URL;
struct PickedDocuments;
class TopicsCollectionAdapter;
class VoiceMessageCell;
struct VoicePlayback;
class PreviewControllerDataSource;
class AttachmentSourcesDelegate;
class ImagePicker;
class ImagePickerController;
struct ImagePickerInfo;

// The chat screen and the session it runs: the customer's identity, the conversation's rows, the hub
// connection with its listeners, the unsent-message queue and its flush, and the screen's views. The
// behaviour is split by concern over ChatViewController*.cpp; the state lives here under the names the
// rest of the widget knows it by.
//
// Everything runs on the main loop of its services. Timers, delayed steps and listeners hold the screen
// weakly, and `close()` (also run when the screen is destroyed) stops the hub connection, the timers,
// the observers and the listeners, so a closed screen neither sends nor stores anything.
class ChatViewController : public ViewController,
                           public TableViewDataSource,
                           public TableViewDelegate,
                           public TextViewDelegate,
                           public SendFeedbackProtocol {
    ZORVANE_OBJECT(ChatViewController)
  public:
    static constexpr std::string_view sceneIdentifier = "ChatViewController";
    static constexpr std::string_view typicalReplyTimeText = "Typically replies in 15 minutes";
    static constexpr std::string_view defaultChannelId = "7b3e9c1a-04d2-4f86-a5e7-c19d3b62f850";
    static constexpr std::string_view placeholderConversationUuID = "6E2A91D4-C07B-4A3F-85E6-1D9B3F70C2A8";
    static constexpr double unsentFlushInterval = 10.0;
    // At most this many unanswered calls are kept: a server that never answers typing notices on a connection
    // that stays up for hours must not grow it without end. The oldest go first, as unanswered.
    static constexpr std::size_t keptUnansweredCalls = 4096;
    static constexpr double typingResetDelay = 3.0;
    static constexpr double connectedBannerDelay = 1.5;
    static constexpr double rejoinDelay = 1.0;
    // Once the hub client has given up, each restart, new token or token asked again waits `reconnectInterval`
    // (a new token after a connection that stayed up goes at once), then twice as long as the one before,
    // up to this, until a connection has stayed up HubConnectionInterface::stableConnectionSeconds.
    static constexpr double maximumRetryDelay = 60.0;

    ChatViewController();
    explicit ChatViewController(ChatServices services);
    ~ChatViewController() override;

    // The scene "ChatViewController" of "MainChat" with `services`; null (and a console line) when the
    // interface file cannot give it.
    static std::shared_ptr<ChatViewController> instantiate(ChatServices services = {},
                                                           const Bundle& bundle = Bundle::library());
    // The same, or the error whose message the console line would give; nothing is printed.
    static Result<std::shared_ptr<ChatViewController>>
    instantiateResult(ChatServices services = {}, const Bundle& bundle = Bundle::library());

    // Replaces the services before the view loads (a screen made by an interface file gets the defaults).
    void setServices(ChatServices services);
    const ChatServices& services() const { return services_; }

    // Ends the session: stops the hub connection, invalidates the timers, cancels delayed steps and
    // removes listeners and observers. Safe to call more than once.
    void close();
    bool isClosed() const { return closed_; }
    // The hub connection is open and has joined the conversation: a text sent now goes out at once (until
    // then it waits in the unsent queue). For a host that shows the connection itself.
    bool isConversationOnline() const;
    // Why the conversation is not online, as the screen's last attempt found, or as the attempt under way
    // finds once it has waited `unansweredSeconds` for an answer (the access token request, or the hub's
    // open); none while it is online, and before an attempt has failed or waited that long. For a host that
    // says why in words: the screen shows only its banner.
    std::optional<OfflineReason> offlineReason() const;
    static constexpr double unansweredSeconds = 5;
    // How many of the conversation's messages on the server are older than the rows shown, as the last
    // history page counted them (its total less the server's rows shown then); none before a page has said.
    // For a host that numbers rows by the whole conversation, so that a number stays with its message as
    // older pages load and across openings.
    std::optional<std::int64_t> olderMessagesNotShown() const { return olderMessagesNotShown_; }
    // Whether the row at `index` of conversationArrayList is one of the conversation's messages, as such a
    // host numbers them: one the server keeps (it has the server's id), or one of the customer's own still on
    // its way or failed, a greeting queued for the server or shown to go out with the customer's first choice
    // or text, or the screen's own resolution row while it stands for the server's record of the resolution
    // (which takes its number with its place). The screen's own rows that the server's history will not hold
    // (a prompt only shown here, a greeting that will not go out, an own resolution row whose record came
    // unpaired) are not: a number given to them would move every newer one when the chat opens again without
    // them.
    bool isConversationMessage(std::size_t index);
    // Whether the welcome row under `tempChatId` is the greeting the customer's first choice or text sends.
    bool isGreetingToSend(const std::string& tempChatId);
    // Why the server refused the last upload of the row sent under `tempChatId` ("status 507: ..."), while
    // the customer's session lasts; none when it was not refused. For a host that shows the cause beside a
    // failed row: the row itself only offers to send it again.
    std::optional<std::string> uploadRefusal(const std::string& tempChatId) const;
    // Why the last upload of that row failed, refused or not answered, and whether sending it again as it is
    // can help; none when it did not fail. A row's next upload forgets it.
    std::optional<UploadFailure> uploadFailure(const std::string& tempChatId) const;
    // Why the server would not take the text sent under `tempChatId` (too long for it, with what it said of it),
    // while the customer's session lasts; none when it was not refused so. Sending it again as it is cannot help,
    // so its row offers no resend.
    std::optional<UploadFailure> textRefusal(const std::string& tempChatId) const;
    // Why the text sent under `tempChatId` failed, while the customer's session lasts: refused as above, or
    // lost with the connection each time it went out (a resend offered); none when it did not fail so.
    std::optional<UploadFailure> textFailure(const std::string& tempChatId) const;
    // Why the last download of the file of the row `messageKey` names (a tap to open it) failed ("the server
    // answered with status 404"); none when it did not fail. The row's next download forgets it. For a host
    // that says why: the screen shows only a toast.
    std::optional<std::string> downloadFailure(const std::string& messageKey) const;
    // The ratings dropped unsent since the last call (each row they were shown on shows none of their stars
    // now; stars the server's record there carries stay), with the time of the resolution each rated and why;
    // oldest first. A rating the server's record carries was taken, and is none of these. For a host that says
    // so: the screen only takes the stars away.
    std::vector<DatabaseChat::RatingNotSent> takeRatingsNotSent();

    // Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // The close button ends the session and dismisses the screen; the keyboard button does nothing.
    void btnCLose(UIObject& sender);
    void btnKeyBoardClick(UIObject& sender);
    void layoutToCardView(Layer& layer);

    // Start-up.
    void getAllConversationLocally();
    void scheduledTimerForNewChat();
    void getAccessToken(bool isCalledFromReconnect, const std::string& channelId, const std::string& serverUrl);
    void intiEventListner();
    void scrollToBottom();
    // Scrolls to the newest row, then, when the row of `tempChatIdOfRow` stands below newer ones, to that
    // row.
    void scrollToShow(const std::string& tempChatIdOfRow);
    void registerTableViewCells();
    void setCardView(View& view);

    // Token and hub connection.
    void connectSignalR(const std::string& resultToken);
    void setHubConnectionEventListner();

    // Connection events and reconnection.
    void connectionDidOpen();
    void connectionDidFailToOpen(const Error& error);
    void connectionDidClose(const std::optional<Error>& error);
    void connectionWillReconnect(const Error& error);
    void connectionDidReconnect();
    // A hub message over the reply limit (a sync or bulk reply beyond any sane size) was refused: the
    // newest history page is read instead, so nothing recent is missed.
    void connectionDidSkipMessage(const Error& error);
    // The largest hub message and history page the screen takes, in bytes: one setting, read when a
    // connection is built or a page asked for.
    static void setMaximumReplyBytesSetting(std::size_t bytes);
    static std::size_t maximumReplyBytesSetting();
    static constexpr std::size_t defaultMaximumReplyBytes = ApiClient::defaultMaximumReplyBytes;
    void customerJoined();
    void reconnectServer();
    void syncDataWhenOnline();
    void hideAndShowReconnectionLayout(bool isHide);
    // For the host: the banner from the device's reachability and, with a network, a rejoin a second later.
    void updateReconnection();
    // The image file "<named>.<ofType>" at the root of the library's bundle; null when absent.
    static std::shared_ptr<const Image> loadImageFromPodBundle(const std::string& named, const std::string& ofType);

    // Listeners.
    void typingIndicatorResponse(const TypingIndicatorListenerModel& typingIndicatorListenerModel);
    void forceLogout(const std::string& message);
    // The customer the screen speaks for has logged out (the host's log-out, with the chat still shown): the
    // screen stays shown and turns inert, as closed, without the forced log-out's alert. What it showed over
    // itself goes (a preview, a picker, a sheet, an alert; the recording panel closes), except the rating
    // screen, which stays as inert as the screen.
    void customerLoggedOut();

    // Receiving.
    void receiveMessage(const RecieveMessage& recieveMessage);
    void callReceiveMessageInBGMode(const Notification& notification);
    void addNewMessage(const RecieveMessage& recieveMessage);
    void sendPrivateMessageResponse(const RecieveMessage& recieveMessage);
    void settleOwnEchoElsewhere(const RecieveMessage& recieveMessage);
    void readReceiptListener(const ReadReceiptRequest& readReceiptRequest);
    void updateReadReciept(const ReadReceiptRequest& readReceiptRequest);
    void syncMessagesListener(const QueueConversationModel& queueConversationModel);
    void bulkNewChatListener(const BulkConversationModel& bulkConversationModel);
    // Runs a handler of what the server sends live. While the sync or the first history page is awaited or
    // has failed, the rows it stores leave the sync point where it is: a message missed before them would
    // be passed for good. The point waits for that catch-up to be stored.
    void storeLive(const std::function<void()>& work);
    // Sends the receipt of an agent's message and, once it has gone out, marks the row seen.
    void readRecieptInvoke(std::int64_t conversationDetailId);

    // Conversation status and feedback.
    void conversationStatusListener(const ConversationStatusListenerDataModel& status);
    void showFeedBackDialogue();
    // The rating screen's answer: kept and sent only while the customer session in which the rating screen
    // was shown is under way; after a log-out, a line and nothing else.
    void sendFeedbackData(int rating, const std::string& feedback, bool isSkipped) override;
    void loadResolvedConversationBySkipOrSubmit(const std::string& feebackText, int rating, bool isSkipClicked,
                                                const ConversationStatusListenerDataModel& conversationStatusModel);
    ConversationsByUUID getConversationFromResolveListener(
        const ConversationStatusListenerDataModel& conversationStatusListenerDataModel,
        const ResolveFeedBackRequest& feedBackRequest, bool isFeedback);

    // Sending.
    void sendNewChat(const std::string& type, const std::string& txtMessage,
                     const std::vector<UploadNewFilesData>& uploadFilesData, const std::string& tempChatIDStr,
                     const std::string& conversationUUID, const std::string& channelID, const std::string& mobileToken,
                     bool isFromWidget);
    void addTempItemToList(const NewChatMessage& sendMessageModel, bool isAddedToDB);
    void appendNewChatMessage(ConversationsByUUID conversationsByUUID, bool isAddedToDB);
    void showToast(const std::string& strMessage);
    void sendBulkMessagesEvent();
    // Whether the work a visitor left in the store (no address on it) is the presented customer's to send, as
    // whoseStoreIs answers it.
    static bool visitorsWorkIsPresented();
    // Whether a call went out.
    bool sendChatToServer(const std::vector<NewChatMessage>& sendMessageModel);

    // Acknowledgement.
    void newChatReceiver(const Conversations& conversations);
    void recieveNewChatResponse(const Conversations& conversations);
    // The server placed a message of this screen's in `conversationUid`, for the customer it names: the screen
    // follows it there with what else waits of theirs.
    void followAnsweredMessage(const std::string& conversationUid, const std::optional<std::string>& name,
                               std::optional<std::int64_t> customerId, std::optional<std::int64_t> group);
    // A text of the customer's an answer places (an acknowledgement, an echo, a flush's reply, a catch-up row),
    // where the server put it and for whom.
    struct PlacedText {
        std::string tempChatId;
        std::string conversationUid;
        std::optional<std::string> customerName;
        std::optional<std::int64_t> customerId;
        std::optional<std::int64_t> groupId;
    };
    // The screen follows the conversation the customer is in now: of the texts an answer places that still
    // wait for the server, the newest typed, once (each follow writes the settings), and not when the server
    // has placed a text typed after it already. `evenWhereShown`: one placed in the conversation shown still
    // takes the customer's identifiers from the answer. Before the answer settles them: only a waiting text
    // counts.
    void followNewestPlaced(const std::vector<PlacedText>& placed, bool evenWhereShown = true);
    // Where an answer about the customer's text `tempChatId`, placed in `conversationUid`, is settled: in the
    // list where the conversation is shown or its provisional row is, and in the store there or wherever
    // the store holds its row, so that no row is left without its server id once its queued copy has gone.
    struct AnswerPlace {
        bool listed = false;
        bool stored = false;
        // Its provisional row is shown: the store's row is found by its provisional id.
        bool provisional = false;
    };
    AnswerPlace placeOfAnswer(const std::optional<std::string>& tempChatId,
                              const std::optional<std::string>& conversationUid);
    void sendPrivateMessage(const Conversations& conversation, const std::string& type, const std::string& txtMessage,
                            const std::vector<UploadNewFilesData>& uploadFilesData);

    std::string generateUuID() const;

    // Organisation name, business hours and welcome rows.
    static constexpr std::string_view topicsMenuPrompt =
        "Please select your desired option from menu to chat with our representative.";
    void getOrganizationData();
    void isBusinessHourValidation(const std::string& utcHours, std::int64_t dayIndex);
    // The verdict for now: the loop's time in UTC and today's day index.
    void validateBusinessHoursNow();
    void getTopicByEmail();
    bool checkLastMessageIsBusinessHour(const std::string& lastMessage);
    void addWelcomeMessage();
    void addItemIntoListForTopicsSelection(const std::string& textMessage, const std::string& tempChatId,
                                           bool isAddedToDB);
    // The id a welcome or prompt text goes out under: the remembered id of its local row while that row
    // waits to be sent, otherwise a fresh one. The send uses the remembered id up.
    std::string takeWelcomeSendId(std::string& rememberedTempChatId);

    // Topics menu. The topics collection's data source and delegate hand their calls to these (a
    // collection other than `uiCvTopics` gets nothing from them).
    void topicMenu(UIObject& sender);
    bool checkLastMessageTopicSelect(const std::string& lastMessage) const;
    void sendWelcomeMessageTopic();
    int numberOfItems(CollectionView& collectionView, int section);
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& collectionView, const IndexPath& indexPath);
    Size sizeForItem(CollectionView& collectionView, const FlowLayout& layout, const IndexPath& indexPath);
    void didSelectItem(CollectionView& collectionView, const IndexPath& indexPath);

    // History paging: the oldest row coming into view asks for the next page.
    void willDisplay(TableView& tableView, TableViewCell& cell, const IndexPath& indexPath) override;
    void getCustomerConversationByUUID(std::int64_t pageNumberOfRequest, std::int64_t pageSizeOfRequest,
                                       const std::string& conversationUId, std::int64_t customerId,
                                       const std::string& email);

    // Typing notices: every change of the message input tells the agent.
    void typingIndicatorRequest();
    void textViewDidChange(TextView& textView) override;

    // Composer: the send action and the input's editing, which switches the send and record buttons.
    void btnSend(UIObject& sender);
    // What the composer says when it takes nothing: see refusesComposing.
    static constexpr std::string_view nobodySignedInText =
        "Please sign in to send messages: nobody is signed in to this chat.";
    // What the screen says of a message that neither the store nor the device's files could keep: it goes
    // while the chat stays open, and a quit before then loses it.
    static constexpr std::string_view keptWhileOpenText =
        "This message could not be saved on this device: it is kept only while the chat stays open.";
    void textViewDidBeginEditing(TextView& textView) override;
    void textViewDidEndEditing(TextView& textView) override;

    // Attachments: a source adds each picked file as an entry of `filesNames` with its upload item in
    // `fileUploadArrayList`, the two kept in step. The preview's Send turns them into provisional rows
    // and one upload, which settles only its own files; leaving the preview drops them.
    void addPendingAttachment(PendingAttachment attachment);
    // The preview's hand-back: each entry's caption is taken by its id; which files are pending, and in
    // which order, stays the screen's own.
    void setUpdatedSelectedFiles(const std::vector<FileDataClass>& editedFilesNames);
    void handleSelectedPreviewEvent(const Notification& notification);
    void handleUnSelectedPreviewEvent(const Notification& notification);
    // The pending files are dropped unsent (the preview left, or the screen closed): the copies kept of them go.
    void dropPendingPicks();
    // Uploads `multipartList` (each item carries its own conversation id) and settles the rows of its
    // items: confirmed ones go out as file messages, the others are marked failed.
    // Keeps why an upload of these rows failed: what the server refused it with (also printed), or that no
    // answer came.
    static void noteUploadRefusal(UploadsInFlight& uploads, const std::vector<std::string>& tempChatIds,
                                  const ApiError& error);
    void uploadFilesToServer(const std::string& conversationUUId, std::vector<UploadFilesDataModel> multipartList,
                             const std::string& tempChatIdStr);
    // Re-upload of a failed attachment row. The button's tag names the row's index when the cell was
    // drawn; the upload itself is keyed by the row's provisional id.
    void btnReuploadTapped(UIObject& sender);
    // Uploads the stored content of the row `tempChatIdOfRow` again with its caption; false (nothing
    // sent) when there is no such row, no content or content that does not decode.
    bool reuploadAttachment(const std::string& tempChatIdOfRow);
    // Documents: the picker offers the widget's document types in import mode, several at a time; the
    // picked files are read off the main loop and come back as pending attachments.
    void openDocumentPicker();
    void documentPicker(DocumentPickerViewController& controller, const std::vector<URL>& urls);
    // Every source ends here once its files are pending: the selected-file preview shows them (the
    // entries of `filesNames`), with the single picked file described by the four texts where the
    // source has one. The preview's Send or Back comes back through the two events above.
    struct SelectedFileDescription {
        std::string fileType, fileName, fileSize;
        // The content, shared with the pending entry.
        SharedText fileUri;
    };
    void presentSelectedFilePreview(const SelectedFileDescription& single = {});

    // ---- Attachment sources ----
    // The attachment button's sheet (documents, photos, camera), the camera button, the pickers' answers and
    // the settings alert. Every pick that yields files ends in `presentSelectedFilePreview`; a cancelled pick
    // or one that yields nothing changes nothing and shows nothing.
    void btnAttachFile(UIObject& sender);
    void openSheet();
    void btnCameramage(UIObject& sender);
    // "You don't have camera" where there is none; else the camera's own permission decides.
    void openCamera();
    // The image picker on the photo library, behind the photo library's permission.
    void handlepickPicture();
    // The photo library's permission: the picker, the system prompt or the settings alert.
    void checkPermission();
    // The same for the camera's permission.
    void checkCameraPermission();
    void goToSetting();
    void showMultipleImagePicker();
    // The image picker's photo is encoded on a worker and becomes one pending attachment.
    void imagePickerController(ImagePickerController& picker, const ImagePickerInfo& info);
    void imagePickerControllerDidCancel(ImagePickerController& picker);
    // A picker that answers a closed screen is dismissed, its pick dropped.
    void leavePicker(ViewController& picker);
    // The multi-image picker's photos replace the pending files, in the order they were selected.
    void didSelectImages(const std::vector<std::shared_ptr<const Image>>& images,
                         const std::vector<FileDataClass>& withFileData,
                         const std::vector<UploadFilesDataModel>& fileUploadArrayList);
    // The size of the item at `url` (a path) in millions of bytes; 0 when it cannot be read.
    double getFolderSize(const std::string& url) const;
    // Hears each preview a source asks for, just before it is presented (tests, hosts).
    std::function<void(const SelectedFileDescription&)> willPresentSelectedFilePreview;
    // Made with the screen and set up afresh before each use.
    std::shared_ptr<ImagePickerController> imagePicker;
    std::shared_ptr<ImagePicker> imagePickerMulti;
    void registerSourcesActions();
    // The multi-image picker, presenting from the screen and reporting to it (made when the view loads).
    void makeImagePickerMulti();
    void presentPickedFiles(const SelectedFileDescription& single);
    std::shared_ptr<AttachmentSourcesDelegate> sourcesDelegate_;
    // ---- end of attachment sources ----

    // Table.
    int numberOfRows(TableView&, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath&) override;

    // Conversation rendering (ChatViewControllerRows/Voice/Files.cpp). Work that finishes later names its
    // message by `messageKey`, never by the row index of the last build.
    // The resend tap of a failed own file or image row, with network, goes to `reuploadAttachment`, and
    // the upload's end calls `endReupload`. A host or test may take the tap instead: it gets the row's
    // index as it is now.
    std::function<void(std::size_t row)> reuploadRow;
    void endReupload(const std::string& messageKey);
    // The re-uploads of these rows are over, whatever their outcome.
    void endReuploadsOf(const std::vector<std::string>& tempChatIds);
    // A voice cell's tap: the voice message that played before stops, so at most one plays.
    void handlePlayAudioTapped(const Notification& notification);
    void handleNoLoginPlayAudioTapped(const Notification& notification);
    // Every voice cell's play button also sends this to the screen: one console line naming the button's row.
    void playPauseAction(UIObject& sender);
    std::weak_ptr<VoiceMessageCell> currentlyPlayingCell;
    // The voice message played last, shared by every voice cell: it plays on across reloads.
    std::shared_ptr<VoicePlayback> voicePlayback_;
    // A tap on a file row opens its first file in the preview, fetching it into the documents directory first.
    void didSelectRow(TableView& tableView, const IndexPath& indexPath) override;
    // Where the file of `row` is kept: the current owner's folder of "ChatFiles" in the documents directory,
    // under its server id (where it has one) and a hash of its address, then its document name. None without
    // a documents directory or a usable name.
    std::optional<std::filesystem::path> localCopyPath(const ConversationsByUUID& row) const;
    std::optional<URL> previewItem;

    // ---- Stored state ----
    std::shared_ptr<Timer> timer = makePlaceholderTimer(); // never scheduled
    std::shared_ptr<Timer> timerDatabase;
    std::string voiceDuration;
    double reconnectInterval = 5.0;
    std::shared_ptr<Timer> reconnectTimer;

    std::weak_ptr<Label> lblCompanyName;
    std::weak_ptr<Label> lbl_timedetail;
    std::weak_ptr<CollectionView> uiCvTopics;
    std::weak_ptr<View> uiViewImageBg;
    std::weak_ptr<Label> lblReconnecting;
    std::weak_ptr<ImageView> ivReconnectingImage;
    std::weak_ptr<View> uiViewReconnection;
    std::weak_ptr<View> layoutTypingMain;
    std::weak_ptr<View> viewRecordButton;
    std::weak_ptr<View> viewSendButton;
    std::weak_ptr<Button> sendButton;
    std::weak_ptr<TableView> chatTableView;
    std::weak_ptr<TextView> msgTextField;
    std::weak_ptr<View> viewActivityIndicator;
    std::weak_ptr<ActivityIndicator> activityIndicator;
    std::weak_ptr<LayoutConstraint> heightActivityIndicator;
    std::weak_ptr<Button> btnTopicMenu;
    std::weak_ptr<ImageView> ivTopicMenu;
    std::weak_ptr<LayoutConstraint> menuTopicCOnstantWidth;
    std::weak_ptr<LayoutConstraint> collectionTopicHeight;
    std::weak_ptr<View> uiViewTopics;
    std::weak_ptr<View> uiViewTypingAndTopicsLayout;
    std::weak_ptr<Button> btnEmoji;
    std::weak_ptr<View> recordingView;

    // Card settings kept for the host's reading; the typing bar's card look does not use them.
    double cornnerRadius = 20;
    double shadowOfSetWidth = 0;
    double shadowOfSetHeight = 5;
    Color shadowColour = Color::darkGray();
    float shadowOpacity = 1.0f;

    ConversationStatusListenerDataModel conversationStatusChangeModel;
    TopicDataModelClass topicsModel;
    std::vector<UploadFilesDataModel> fileUploadArrayList;
    std::vector<FileDataClass> filesNames;
    std::int64_t indexCurrent = -1;
    bool isTopicSelect = false;
    bool isTopicSecondTimeSelect = false;
    std::string topicMessage;
    std::string topicId = "0";
    std::string tokenResult;

    const std::string cellReuseIdentifier = "CellNologinUser";
    const std::string cellReuseIdentifierLoginUser = "cellForLoginUser";
    const std::string cellReuseIdentifierForImageNonLogin = "cellForImageNonLogin";
    const std::string cellReuseIdentifierCellImageLoginUser = "CellImageLoginUser";
    const std::string cellReuseIdentifierCellFIleForLoginUser = "CellFIleForLoginUser";
    const std::string cellReuseIdentifierCellFIleForNonLoginUser = "CellForginUserFileNonLoginUser";
    const std::string SystemsTVCell = "SystemsTVCell";
    const std::string cellForAudioPlayerNoLoginUser = "AudioPlayerNoLoginUserTVCell";
    const std::string cellForAudioPlayerLoginUser = "AudioPlayerTVCell";
    const std::string ActivityLoaderCell = "ActivityLoaderCell";
    const std::string serverUrl;

    std::int64_t pageNumber = 1;
    std::int64_t pageSize = 15;
    std::int64_t totalpages = 0;
    std::string tempChatId;
    std::string businessHoursMessage;
    std::string temppChatIdWelcomeMessage;
    std::string tempChatIdTopicWelcomeMsg;
    bool isOnline = false;
    std::string channelId{defaultChannelId};
    std::string fcmtoken;
    std::string conversationUuID{placeholderConversationUuID};
    std::int64_t groupId = 0;
    std::int64_t cusId = 0;
    std::int64_t addedConversationPos = -1;
    std::int64_t agentId = 0;
    std::string customerEmail;
    std::string customerMobileNumber;
    std::string customerCNIC;
    std::string customerName;
    std::shared_ptr<HubConnectionInterface> chatHubConnection;
    std::shared_ptr<ChatHubConnectionDelegate> chatHubConnectionDelegate;
    std::vector<UploadNewFilesData> uploadFilesData;
    ConversationList conversationArrayList;
    std::vector<TopicDataModelClass> topicsArrayList;
    std::shared_ptr<DatabaseChat> dbChatObj;
    bool isLoading = false;

  private:
    std::shared_ptr<ChatViewController> self();
    std::weak_ptr<ChatViewController> weakSelf();
    // Runs `step` on the screen after `seconds` on the loop's clock, unless the screen is gone or closed.
    ScheduledWork afterDelay(double seconds, std::function<void(ChatViewController&)> step);

    void registerOutlets();
    void registerLifecycleActions();
    static std::shared_ptr<Timer> makePlaceholderTimer();
    void configureChatTable(TableView& table);
    void handleTokenReply(const WebResponnse& reply, bool isCalledFromReconnect);
    void handleTokenFailure(const std::string& text);
    void retryTokenLater();
    void requestNewTokenBeforeRestart();
    // Asks for a token after `wait` seconds (at once for none), instead of any restart or request pending.
    void requestTokenAfter(double wait);
    // The wait of the next retry, moving the back-off on.
    double nextRetryWait(bool tokenRenewal);
    // " (the server says: ...)" for a message the server gave; nothing for none.
    static std::string serverSays(const std::optional<std::string>& message);
    // Connects with a renewed token once the first history page has named the customer on it.
    void connectOnceCustomerNamed(const std::string& token);
    void scheduleReconnect(double delay);
    void rejoinSteps();
    void removeHubListeners();
    void reloadChatTable();
    void reloadRow(std::size_t index);
    NewChatMessage makeNewChatMessage(const std::string& type, const std::string& txtMessage,
                                      const std::string& tempChatIDStr, const std::string& conversationUUID,
                                      const std::string& channelID, bool isFromWidget) const;
    // Merges a message into the list (one row per message) and stores the row shown; `showMerged` updates
    // the table for it.
    MergeResult mergeAndStore(ConversationsByUUID row, WhenAlreadyShown whenShown);
    // Where the writes of rows that hold their file's content run, off the loop, in the order they were made.
    static DispatchQueue& attachmentRowWrites();
    // Stores the server's copy of an attachment this device sent, in place of its provisional row, on a worker.
    void storeEchoOffLoop(ConversationsByUUID row);
    // The server ids of those copies whose store write is under way: a catch-up that brings one leaves it to
    // that write, which moves the sync point past it once kept, instead of writing its content again.
    std::set<std::int64_t> echoesBeingStored_;
    // Catch-up replies that came while such a write was under way, or while another thread wrote to the store
    // (a row of a file's content, written whole). The store takes one writer at a time: stored on the loop
    // then, a reply would hold it until that write ends. They are answered in the order they came, once the
    // echoes have come back and no other thread writes.
    std::vector<QueueConversationModel> syncRepliesWaiting_;
    bool writerFreeAwaited_ = false;
    bool syncRepliesWait() const;
    void answerWaitingSyncReplies();
    // The server's copy of an attachment this screen shows as sent from this device.
    bool isEchoOfOwnAttachment(const RecieveMessage& recieveMessage) const;
    // Once a reply's rows are stored, in its commit: the store pairs the records of resolutions with the
    // screen's own rows, and each paired record among `rows` carries the own row's provisional id into the
    // list. False when a record stored before took the place of an own row shown: the list is read again.
    // `ratedRow`: the provisional id of the own row of a rating just given, which pairs with a record stored
    // before its status came only when the record has the status's very second.
    bool pairResolutionRecords(std::vector<ConversationsByUUID>& rows, const std::string& ratedRow = {});
    void showMerged(const MergeResult& merged);
    // The table updated once for the merges of a whole reply.
    void showAllMerged(const std::vector<MergeResult>& merged);
    // Rows of a reply the store could not keep (a catch-up, a history page), oldest first: shown all the same,
    // each where its time puts it, as a live message is; the records of resolutions among them are kept for
    // weighing the pending ratings against.
    void showUnstored(std::vector<ConversationsByUUID> oldestFirst);
    std::vector<ConversationsByUUID> unstoredResolutions_;
    // Sends the pending rating `key` on an open connection; false when it could not go out. The server's
    // answer without an error settles the entry. Without a key the rating is one the store could not keep,
    // `unkept` what is said of it if the server does not take it.
    bool sendFeedback(std::optional<std::int64_t> key, const ResolveFeedBackRequest& request,
                      std::optional<DatabaseChat::RatingNotSent> unkept = std::nullopt);
    // A rating the store could not keep is sent at once from memory, or said not sent, its stars gone.
    void sendUnkeptRating(const ResolveFeedBackRequest& request, const std::string& rowId,
                          const std::string& resolvedAt);
    // Sends the stored ratings of this conversation the server has not taken yet, oldest first, each once a
    // join; one that has gone out `maximumFeedbackSends` times, or whose resolution a later one has followed,
    // is dropped with a line.
    void sendPendingFeedback();
    // A rating of this conversation has gone out before: the server may have taken it since.
    bool ratingWentBefore();
    // The store comes back from being withheld (a change of owner carried out): the ratings it kept from this
    // screen go as at a join.
    void observeStoreGivenBack();
    void storeGivenBack();
    static constexpr std::int64_t maximumFeedbackSends = 3;
    std::set<std::int64_t> feedbackSentThisJoin_;
    bool feedbackWaitsForCatchUp_ = true;
    // What the join's ratings still wait for: its catch-up's reply, and a page 1 answered since it began.
    bool syncAnswerAwaited_ = false;
    bool pageOneAwaited_ = true;
    // The rows of the ratings the store has dropped since show no stars, as the store keeps them; run once
    // each store commit that may drop one is made, before the list takes what that commit brought.
    void showRatingsNotSent();
    void noteRatingsNotSent(std::vector<DatabaseChat::RatingNotSent> ratings);
    // A rating neither kept nor sent: the customer is told, on this screen and any later one of the session.
    void sayRatingNotSent(const DatabaseChat::RatingNotSent& rating);
    std::vector<DatabaseChat::RatingNotSent> ratingsNotSent_;
    // The join's catch-up or a page 1 has answered: once neither is awaited, the ratings may go.
    void catchUpAnswered();
    // Shows the system row of an answered resolution and stores it; the server's record of the same
    // resolution (its conversation and time), when shown already, takes the answer instead.
    void addResolutionRow(ConversationsByUUID row);
    // How the rating screen keeps its answer when this screen is gone: straight into the store, within the
    // customer session the rating screen was shown in.
    std::function<void(int, const std::string&, bool)> makeResolutionAnswerKeeper();
    // The customer session in which the rating screen was last shown.
    std::shared_ptr<CustomerSession> ratingSession_;
    // The store's newest row when the latest status came: records stored until then are of earlier
    // resolutions.
    std::int64_t storedBeforeStatus_ = 0;
    void clearAttachmentsEchoedBy(const RecieveMessage& recieveMessage);
    void markUnsentRowFailed(const std::string& tempChatIdOfRow,
                             const std::optional<HubCuts::Failure>& why = std::nullopt);
    // A message of this screen that the server has not confirmed yet: queued, uploaded and waiting, or
    // shown as pending.
    bool isPendingMessage(const std::string& tempChatIdOfMessage);
    void registerTopicsOutlets();
    // Registers the topic cell and makes the screen the collection's data source and delegate.
    void connectTopicsCollection(CollectionView& collection);
    // Each takes its reply into the screen; false for a reply it cannot use.
    bool applyOrganization(const WebResponseForOrganization& reply);
    bool applyBusinessHours(const WebResponseBusinessHours& reply);
    // `askedWithTextsOnTheirWay`: the request went out while texts waited for the server.
    bool applyTopics(const WebResponseForTopics& reply, bool askedWithTextsOnTheirWay);
    void showTopicMenuButton(bool isShown);
    // The newest stored row of the conversation, by when it was stored.
    std::optional<ConversationsByUUID> newestStoredRow();
    // Stores the row of a welcome text being sent; it stays the organisation's.
    void storeSentWelcomeRow(ConversationsByUUID row);
    // The welcome row as the store keeps it once sent: as shown, or as the organisation's.
    ConversationsByUUID welcomeRowToStore(ConversationsByUUID row) const;
    // A topic choice's texts that follow its acknowledgement: stored and queued with the choice, so that a
    // flush delivers them when the live acknowledgement never comes; sent live here once it does.
    struct TopicFollowUp {
        NewChatMessage record;
        ConversationsByUUID row;
    };
    // What follows the server's acknowledgement of a topic choice's first message, or of the topic's name.
    void continueTopicFlowAfterAcknowledgement(const std::string& acknowledgedTempChatId);
    void scheduleTopicWelcome(double delay);
    // Stores and queues a topic choice's texts in one commit and sends the first (the choice) now.
    void sendTopicChoice(const std::string& firstType, const std::string& firstText, const std::string& firstId);
    // Shows and sends a queued follow-up that no flush has delivered yet.
    void sendTopicFollowUp(std::optional<TopicFollowUp>& followUp);
    // A refused topic choice leaves no row and no queued text behind and offers the menu again; false for
    // a message that is no part of a topic choice.
    bool withdrawRefusedTopicChoice(const std::string& tempChatIdOfMessage);
    // The organisation-side row of a welcome or prompt text.
    ConversationsByUUID topicsSelectionRow(const std::string& textMessage, const std::string& tempChatIdOfRow);
    void handleHistoryReply(const WebResponseConversationByUUID& reply, std::int64_t requestedPage);
    void handleHistoryFailure(std::int64_t requestedPage, const std::string& text);
    void showHistorySpinner(bool isShown);
    // A page that brought nothing ends its request; a trigger's page that failed is asked again on scrolling.
    void endHistoryRequest(std::int64_t requestedPage, bool askAgain);
    // A successful page-1 reply: once its rows are stored, page 1 is owed no more.
    void pageOneStored(bool stored);
    // A page-1 reply or failure: the join's ratings no longer wait for it.
    void pageOneAnswered();
    // Whether the rows were stored.
    bool mergeHistoryRows(const std::vector<ConversationsByUUID>& rows, std::int64_t requestedPage);
    void sendPendingReadReceipts();
    // Sends a batch of the owed receipts while the connection is open, the rest on the next turns.
    void sendOwedReceipts();
    ReadReceiptRequest readReceiptFor(std::int64_t conversationDetailId) const;
    // Marks these messages seen in the list, the store (one transaction) and the table (one update).
    void markRowsSeen(const std::vector<std::int64_t>& ids);
    static constexpr std::size_t receiptsPerTurn = 500;
    // Receipts owed for unseen agent rows, in the order they were found; every id queued once a session.
    std::deque<std::int64_t> owedReceipts_;
    std::unordered_set<std::int64_t> receiptsOwed_;
    ScheduledWork receiptsWork_;
    void registerComposerOutlets();
    // Whether the composer takes nothing now (a text, a pick, a recording, a topic), and then says why. What
    // it takes goes out under the customer's address, or waits in the store for whoever is presented next; a
    // chat that speaks for nobody while the store is withheld (another's, kept for the next presentation to
    // decide) could do neither, and would show a row "sending" that the end of the process drops.
    bool refusesComposing();
    // Sends one typed text under a new provisional id.
    void sendTypedText(const std::string& text);
    void sendTextsWaitingForPreMessage();
    // A text's row, its stored copy and its queued copy, made at once; the message, ready for the hub. When
    // the store could not keep them, the customer's session holds them instead (holdUnkept).
    std::optional<NewChatMessage> queueTextMessage(const std::string& type, const std::string& txtMessage,
                                    const std::string& tempChatIDStr, const std::string& conversationUUID,
                                    const std::string& channelID, bool isFromWidget);
    // The file messages of uploaded files, as they are queued and sent.
    std::vector<NewChatMessage> fileMessages(const std::vector<UploadNewFilesData>& files,
                                             const std::string& conversationUUID, const std::string& channelID,
                                             bool isFromWidget) const;
    // The file messages of uploaded files, queued in one commit (within the caller's, if any); the messages,
    // ready for the hub once that commit is made, and whether the store kept them.
    struct QueuedFileMessages {
        std::vector<NewChatMessage> messages;
        bool kept = false;
    };
    QueuedFileMessages queueFileMessages(const std::vector<UploadNewFilesData>& files,
                                         const std::string& conversationUUID, const std::string& channelID,
                                         bool isFromWidget);
    // The shown rows of file messages the store could not queue, with their messages and uploaded files.
    std::vector<DatabaseChat::UnkeptSend> unkeptFileSends(const std::vector<NewChatMessage>& records,
                                                          const std::vector<UploadNewFilesData>& files) const;
    // What a send of the customer's queued and the store could not keep (its disk full): the customer's
    // session holds it, every screen of the session shows it, and it goes out as a queued message does.
    void holdUnkept(std::vector<DatabaseChat::UnkeptSend> sends);
    // Whether the message is on its way: queued in the store, or held by the session and not failed.
    bool isOnItsWay(const std::string& tempChatIdOfMessage);
    // Sends a queued message as "NewChat" when a new message may go out now; otherwise it waits in the queue.
    void sendQueuedNow(NewChatMessage record);
    // An open connection whose join has completed: what is sent now keeps its order behind the queue.
    bool canSendNow() const;
    // The join has completed: the queue goes out first.
    void joinCompleted();
    // Sends a failed text again, once, under its own provisional id; false for any other row, and for one the
    // store still cannot keep (it stays failed).
    bool resendFailedText(const std::string& tempChatIdOfRow);
    // The same, queued again and shown on its way but not sent; the record queued.
    std::optional<NewChatMessage> requeueFailedText(const std::string& tempChatIdOfRow);
    // The provisional "file" message of a picked file; it only feeds the row builder.
    NewChatMessage makeFileMessage(const FileDataClass& file) const;
    // Marks the rows of these ids failed in the list and the store.
    void markAttachmentRowsFailed(const std::vector<std::string>& tempChatIds);
    // Marks them failed in the list only: the store has them so.
    void showAttachmentRowsFailed(const std::vector<std::string>& tempChatIds);
    // No longer under way; marked failed in the store, with the end of their uploads' records, off the loop.
    void storeAttachmentRowsFailed(std::vector<std::string> tempChatIds);
    void takePickedDocuments(PickedDocuments picked);
    // What an upload's reply settled: the rows it carried (`uploadedIds`), those it did not confirm, the server's
    // records of the files it did with their file messages (`outgoing`, in the same order), and the rows as shown.
    struct UploadOutcome {
        std::vector<std::string> uploadedIds;
        std::vector<std::string> unconfirmed;
        std::vector<UploadNewFilesData> confirmed;
        std::vector<NewChatMessage> outgoing;
        std::vector<ConversationsByUUID> rows;
    };
    // Keeps an upload's outcome off the loop, in the store or else in the customer's session, whatever became of
    // the screen that started it; then the screen, if it is still there, shows it and sends the file messages.
    static void keepUploadOutcome(std::weak_ptr<ChatViewController> weak, std::shared_ptr<DatabaseChat> store,
                                  std::shared_ptr<UploadsInFlight> uploads, std::int64_t page, UploadOutcome outcome);
    // Shows a kept or held upload outcome: the unconfirmed rows failed, the confirmed ones on their way with their
    // file messages sent.
    void showUploadOutcome(const std::vector<std::string>& unconfirmed, const std::vector<UploadNewFilesData>& confirmed,
                           std::vector<NewChatMessage> outgoing);
    // Gives the provisional rows of a send their content (built and stored off the loop; a row not shown yet is
    // added), then uploads their items, or marks them failed without a network.
    void showAndUploadAttachmentRows(std::vector<ConversationsByUUID> rows, std::vector<UploadFilesDataModel> upload);
    // Uploads the items of rows shown already, or marks them failed without a network.
    void uploadShownAttachmentRows(std::vector<UploadFilesDataModel> upload);
    // Rows of a screen that has gone, whose uploads were never started: failed in the store, to be sent
    // again, and no longer under way. `contents` (by provisional id) is what the rows hold now, for a screen
    // that read them before their content was stored.
    static void failUnstartedUploads(DatabaseChat& store, UploadsInFlight& uploads,
                                     const std::vector<std::string>& tempChatIds,
                                     std::map<std::string, SharedText> contents = {});
    // Stores the rows with their content in one commit, from a worker; the provisional ids of those the store
    // now holds (none when the commit failed).
    static std::vector<std::string> storeRowsWithContent(DatabaseChat& store, std::int64_t page,
                                                         const std::vector<const ConversationsByUUID*>& rows);
    // A stored row whose file (a voice message's recording, a document's picked file) is still to be read,
    // with its upload under way already.
    struct RecordedRow {
        ConversationsByUUID row;
        URL recording;
        UploadFilesDataModel item;
    };
    // Reads the recordings off the loop and stores each content in its row, then uploads them on this
    // screen. A row whose recording cannot be read is failed; all are when the screen has gone by then.
    void uploadRecordedRows(std::vector<RecordedRow> rows);
    static void withRecordedContent(ConversationsByUUID& row, const SharedText& content);
    // Sends a failed row again from its file (a recording, a picked document), for a row stored before its
    // content was read.
    bool reuploadFromSource(const std::string& tempChatIdOfRow);
    // Sends the file message of a row whose file the server holds already, instead of uploading it again.
    bool resendUploadedFileMessage(const std::string& tempChatIdOfRow, const UploadNewFilesData& uploaded);
    // One file of a send, as its row is built from it.
    struct OutgoingAttachment {
        NewChatMessage message;
        // The row's file address; an image's is its content, whose text copy is made on the worker.
        std::optional<SharedText> url;
        SharedText content;
        UploadFilesDataModel item;
    };
    using AttachmentRowsWriter = std::function<void(std::vector<OutgoingAttachment>)>;
    // Taken at the send, run on a worker: stores the send's rows with their content (the rows and their uploads'
    // records are stored at the Send, or first by the worker when `storeRowsFirst`), then uploads them on this
    // screen. When the screen has closed by then, nothing uploads them: they are stored failed, to be sent again
    // from the next screen.
    AttachmentRowsWriter attachmentRowsWriter(bool storeRowsFirst = false);
    // Keeps a record of each row of a Send beside its document's copy, for a worker to store; false, and none
    // kept, when one of them has no copy of the widget's or its record cannot be written.
    static bool recordSendsBesideCopies(const std::vector<ConversationsByUUID>& rows);
    // Stores failed the rows of `conversationUid` whose Sends a process that ended left recorded and unstored,
    // each with its resend; the records go once the store holds their rows. Returns the rows of recorded Sends
    // that this process's workers are still storing.
    static std::vector<ConversationsByUUID> storeRecordedSends(DatabaseChat& store, UploadsInFlight& uploads,
                                                               const std::string& conversationUid, std::int64_t page);

    ChatServices services_;
    bool closed_ = false;
    // The server refused the token: the next start waits for a new one.
    bool tokenRefused_ = false;
    // What the last failed attempt to come online found; cleared once the server answers with a token, and
    // once the connection is open.
    std::optional<OfflineReason> offlineReason_;
    void noteOffline(OfflineReason::Kind kind, std::string words);
    // Why the access token request failed, after waiting `waited` seconds for it.
    OfflineReason tokenFailureReason(const ApiError& error, double waited) const;
    static std::string wholeSeconds(double seconds);
    // When the access token request under way went out, and when the hub's last open began, on the main
    // loop's clock.
    std::optional<double> tokenAskedAt_;
    std::optional<double> hubOpeningSince_;
    void startHubConnection();
    // See olderMessagesNotShown(); set from each history page's total.
    std::optional<std::int64_t> olderMessagesNotShown_;
    bool tokenRequestPending_ = false;
    // The first history page has been answered; until then every token reply asks for it.
    bool historyAnswered_ = false;
    // "LastMessageId" as it was when the connection was lost: the next sync starts there whatever the
    // flush stores meanwhile (its reply moves the stored id past messages missed during the drop). Kept
    // until a sync reply has been taken.
    std::optional<std::int64_t> syncFrom_;
    // Remembers where the sync after this loss starts, unless an earlier loss is still unsynced.
    void rememberSyncPoint();
    // The open connection's join owes its sync until the customer's id is known; customerIdKnown() sends it
    // once the id has been stored.
    bool syncAwaitsCustomer_ = false;
    void customerIdKnown();
    // A history request has been answered since the access token came: the server knows whose it is. A sync
    // sent before then is sent again once it is (see customerNamed).
    bool customerNamedOnToken_ = true;
    bool syncSentUnnamed_ = false;
    void customerNamed();
    // History page 1 has been asked for and not yet stored (a failed one stays owed).
    bool pageOneOwed_ = true;
    // The conversation the customer wrote in before the server named theirs, while what they wrote there has
    // not been stored in theirs yet: the settings go on naming it, so that the next opening moves it again.
    std::string rowsLeftIn_;
    // Where the live rows stored while a catch-up was owed would have moved the sync point.
    std::optional<std::int64_t> heldSyncPoint_;
    bool catchUpOwed() const { return syncFrom_.has_value() || pageOneOwed_; }
    // A catch-up has been stored: once none is owed, the sync point moves past the live rows held back.
    void catchUpStored();
    // The server ended the session: nothing reconnects until the host presents the chat again.
    bool loggedOut_ = false;
    // The wait of the next retry once the hub client has given up; none until a retry is made, and again
    // once a connection has stayed up (see nextRetryWait). When the open connection opened.
    std::optional<double> retryDelay_;
    std::optional<double> connectedSince_;
    // Notes how long the connection that just ended had stayed up; one that stayed up starts the back-off over.
    void connectionEnded();
    ScheduledWork tokenRetry_;
    ScheduledWork typingReset_;
    ScheduledWork bannerHide_;
    ScheduledWork rejoin_;
    ScheduledWork topicWelcome_;
    // The current choice's follow-ups, until sent live.
    std::optional<TopicFollowUp> topicNameFollowUp_;
    std::optional<TopicFollowUp> topicWelcomeFollowUp_;
    // The topic's name sent live and not yet taken: its welcome text waits for it.
    std::string topicNameAwaitingAck_;
    // The first item of the latest choice made here: a refusal of an earlier choice still waiting withdraws
    // that one's items and leaves the latest going on.
    std::string topicChoiceKey_;
    // The welcome text of a refused choice that the server had taken already: choosing again does not
    // send it twice.
    std::string keptTopicWelcome_;
    // Texts typed after the business-hours pre-message went out: stored and queued at once, their hub send
    // made in order a second after it.
    std::vector<NewChatMessage> textsAfterPreMessage_;
    ScheduledWork textsAfterPreMessageSend_;
    // The connection opened or came back and its join has not completed: new messages wait in the queue,
    // which goes out as soon as the join completes.
    bool joinPending_ = false;
    // A queued message the server leaves unanswered through this many flushes on one open connection is
    // failed instead of being sent for ever.
    static constexpr int maximumUnansweredFlushes = 3;
    struct LastFlush {
        std::optional<std::string> connectionId;
        std::vector<std::string> tempChatIds;
    };
    LastFlush lastFlush_;
    // Flushes each queued message went out in without an answer, by provisional id.
    std::map<std::string, int> unansweredFlushes_;
    // What the widget wrote on the open connection and the server has not answered yet. A server may answer
    // in any order (invocations run side by side, a catch-up takes its time, a proxy stands between), so an
    // answer says only that its own call was read, and the end of a connection is held against a call by its
    // size alone (see settleCallCutBy). Every write but the customer's messages goes as an invocation, whose
    // completion is its answer; a call of messages is answered once one of them is ("NewChatReceiver",
    // "BulkNewChatListener"). Answered calls go at once, so a long connection keeps only what is unanswered.
    struct SentCall {
        // The customer's messages it carried ("NewChat", "BulkNewChat"); none for any other method.
        std::vector<std::string> tempChatIds;
        // Its hub message's size, with its record separator.
        std::size_t bytes = 0;
    };
    std::map<std::uint64_t, SentCall> unansweredCalls_;
    // Calls are numbered across connections: an answer to a call of a connection gone since changes nothing.
    std::uint64_t callsWritten_ = 0;
    // The calls written when the periodic flush last ran: a message written on the open connection after that
    // (at once, at a join, in its turn) has had less than a flush's interval to be answered, and the next
    // periodic flush leaves it to its answer.
    std::uint64_t callsAtLastFlush_ = 0;
    void flushOnTimer();
    // The last call on the open connection that carried each message.
    std::unordered_map<std::string, std::uint64_t> callOfMessage_;
    // A new connection, or none: nothing written on it yet.
    void forgetCalls();
    // Notes a call written now; its number, for its answer.
    std::uint64_t noteCall(std::vector<std::string> tempChatIds, std::size_t bytes);
    void callAnswered(std::uint64_t number);
    // The call goes from those unanswered, answered or not; its size, when it was there.
    std::optional<std::size_t> forgetCall(std::uint64_t number);
    // The server answered the message under `tempChatId` (taken or refused): its call was read.
    void messageAnswered(const std::string& tempChatId);
    // The server took a call of `bytes`: the connections can carry one of that size (see HubCuts::carried).
    void noteCarried(std::size_t bytes);
    // `tempChatIds` in the order their rows were typed.
    std::vector<std::string> inTypedOrder(std::vector<std::string> tempChatIds) const;
    // The server shows it holds the customer's message under `tempChatId` (its answer, its echo, its row in a
    // catch-up or a history page): no failure of it stands.
    void serverHolds(const std::string& tempChatId);
    // Writes `method` on the open connection as an invocation, noted among the calls; `then` hears its
    // completion. False when the connection is not open or the arguments could not be encoded.
    bool writeCall(const std::string& method, Result<boost::json::array> arguments,
                   std::function<void(Result<boost::json::value>)> then = {});
    template <class... Args> bool writeCallOf(const std::string& method, const Args&... arguments) {
        return writeCall(method, HubArgument::list(arguments...));
    }
    // What the ends of connections taught, shared by every screen of the customer's session (see HubCuts).
    std::shared_ptr<HubCuts> cuts_ = HubCuts::current();
    HubCuts& cuts();
    // Two closes of the server's at a text say that the server will not take it (one may be the server going
    // away); three ends with no such close (a loss, or the server's time-out, which says it heard nothing)
    // say that the connection cannot carry it (a server that drops what passes its limit without a word looks
    // so), though the network may be the cause. A close naming the server's limit, or a WebSocket close for a
    // message too big, refuses at once a text whose call is over it.
    static constexpr int closesThatRefuse = 2;
    static constexpr int endsThatFail = 3;
    // No limit under this is learned from a close: a close naming one, or a WebSocket close for a message too
    // big at a call this small, is about something else than the widget's calls.
    static constexpr std::size_t smallestLimitLearned = 1024;
    // What one flush call may carry: the common server's limit, or the server's own once learned; halved
    // below a call of several messages at which a connection ended without naming a limit.
    std::size_t flushCallBudget_ = BulkNewChatCalls::defaultBudget;
    std::size_t flushCallBudget();
    // A flush sent the first of the queue alone (see HubCuts::oneAtATime): the rest goes once it is answered.
    bool queueHeldBack_ = false;
    void sendNextInTurn();
    // The connection ended (`end`; none for a stop of the widget's own): what it says is held against the
    // unanswered calls that could have caused it. Whether it was held against a text of the customer's: the
    // end was caused by the widget's own message.
    bool settleCallCutBy(const std::optional<Error>& end);
    // Whether the text under `tempChatId`, alone in a call of `bytes`, is over the server's limit as learned:
    // then it is refused without being sent (true).
    bool refusedForItsSize(const std::string& tempChatId, std::size_t bytes);
    // Counts an end against the text under `tempChatId` sent alone in a call of `bytes`; fails it once its
    // ends say so.
    void countEndAgainst(const std::string& tempChatId, std::size_t bytes, bool close,
                         const std::string& words);
    // The server will not take the message under `tempChatId`, whose call of `bytes` it closed the connection
    // at: failed, with why, and no resend offered. `onATooBigCloseAlone`: on a close that named no size, or the
    // limit only such a close taught.
    void refuseMessage(const std::string& tempChatId, std::size_t bytes, const std::string& serverWords,
                       bool sent = true, bool onATooBigCloseAlone = false);
    // The connection was lost each time the text under `tempChatId` went out alone: failed with why, and a
    // resend offered (the network may have been the cause).
    void failTextLostWith(const std::string& tempChatId, std::size_t bytes);
    std::shared_ptr<DocumentPickerDelegate> documentPickerDelegate_;
    // Hands the topics collection's calls to the screen (the table already has the screen as its delegate).
    std::shared_ptr<TopicsCollectionAdapter> topicsAdapter_;
    std::vector<HubListenerHandle> listenerHandles_;
    // Rendering: the messages whose re-upload runs; the voice-tap observers.
    std::vector<std::string> reuploadingKeys_;
    // The uploads under way for the customer this screen was opened for (the one whose identity its view read
    // when it loaded); they end with that customer's session, and so does the screen (`sessionEnd_`).
    std::shared_ptr<UploadsInFlight> uploads_ = UploadsInFlight::current();
    ObserverToken sessionEnd_;
    void observeVoiceTaps();
    // An upload of a screen that has gone, settled in the store: a screen opened meanwhile shows its rows so.
    void observeSettledUploads();
    void registerVoiceActions();
    void resendTapped(const std::string& messageKey, const std::function<void()>& showStarted);
    void voiceCellTapped(const std::shared_ptr<VoiceMessageCell>& cell);
    void prepareVoiceCell(VoiceMessageCell& cell);
    std::vector<std::string> downloadingKeys_;
    // By message key: why its last download failed.
    std::map<std::string, std::string> downloadFailures_;
    std::shared_ptr<PreviewControllerDataSource> previewSource_;
    void setDownloading(const std::string& messageKey, bool isDownloading);
    void fileDownload(const std::string& url, const std::filesystem::path& destination, const std::string& messageKey,
                      const std::string& documentName);
    // Shows the file under `title`, the document's own name.
    void presentPreview(const std::filesystem::path& file, const std::string& title);

    // ---- Voice recorder ----
    // The recording panel: the microphone asks for permission first, then records into the current owner's
    // folder of "Recordings" in the documents directory under a name of its own, with a clock of whole
    // seconds. Stop keeps the recording, Send sends it (running or stopped) as one voice message, delete
    // drops it. The audio session is active only while a recording runs.
  public:
    void actionShowAudioView(UIObject& sender);
    void actionPlayPause(UIObject& sender);
    // Toggles recording without asking for permission.
    void recordButtonTapped();
    void actionStopResumeTapped(UIObject& sender);
    void actionDeleteTapped(UIObject& sender);
    void actionSendAudio(UIObject& sender);
    void startRecording();
    void stopRecording();
    void showPermissionAlert();
    // The clock's tick.
    void updateLabel();
    // "recording_" and the local time as yyyyMMdd_HHmmss.
    std::string generateRecordingString() const;
    // Reads the recordings off the main loop and sends each as a voice message with the clock text taken
    // at Send: its row is stored, shown and uploaded (marked failed at once offline); more than five at once
    // are refused with a message.
    void getAudioFile(const std::vector<URL>& urls);
    // Stores a row for every pending recording with `duration` as its voice duration, in one commit with its
    // upload's record, then reads the recordings on a worker and uploads them (failed at once offline).
    void sendAudioMessage(const std::string& duration);
    bool isRecordingAudio() const;
    std::shared_ptr<AudioRecorder> audioRecorder;
    std::shared_ptr<Timer> timerAudio;
    std::int64_t seconds = 0;
    std::weak_ptr<Label> timeLabel;
    std::weak_ptr<Button> btnPlayPause;
    std::weak_ptr<View> viewRecord;
    std::weak_ptr<View> viewSendAudio;
    // The panel's other parts, reached through their own actions and nothing else.
    std::weak_ptr<Button> btnStopResumee;
    std::weak_ptr<Button> buttonDelete;
    std::weak_ptr<View> viewStop;
    std::weak_ptr<ImageView> imagePlay;
    std::weak_ptr<ImageView> imageStop;
    std::weak_ptr<ImageView> imageDelete;
    std::weak_ptr<Button> buttonSendAudio;

  private:
    void registerRecorderOutlets();
    // Recordings an earlier run left that nothing stored names (a kill cut one short before its Send) go, once
    // per process, on a worker: the folder holds every voice message the customer sent.
    void removeLeftoverRecordings();
    void toggleRecordingWithPermission();
    // Stops and releases the recorder and the clock; the session is let go if a recording had it.
    void endRecording();
    // Send and delete alike: the clock text goes into `voiceDuration`, the panel closes, the recording ends.
    void closeRecordingPanel();
    void showRecordingFailure(const std::string& reason);
    // The clock text of the voice row `tempChatIdOfRow`; empty for any other message.
    std::string voiceDurationOfRow(const std::optional<std::string>& tempChatIdOfRow) const;
    // The file of a stopped recording, until it is sent, deleted or recorded over.
    std::optional<std::filesystem::path> stoppedRecording_;
    bool recordingHoldsSession_ = false;
};

} // namespace zorvane
