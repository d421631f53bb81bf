#include "widget/Kestrune.h"

#include "chat/ChatViewController.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/CustomerSession.h"
#include "entry/StoreHandover.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/ApplicationData.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ModalPresentationStyle.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "store/DatabaseChat.h"

#include <functional>
#include <utility>

namespace zorvane {
namespace {

// Whether `controller` is `screen` or shown on top of it.
bool isOnTopOf(std::shared_ptr<ViewController> controller, const std::shared_ptr<ViewController>& screen) {
    for (; controller; controller = controller->presentingViewController())
        if (controller == screen) return true;
    return false;
}

} // namespace

Kestrune& Kestrune::shared() {
    static Kestrune* entry = new Kestrune; // lives for the whole process
    return *entry;
}

Kestrune::~Kestrune() = default;

std::shared_ptr<ChatViewController> Kestrune::makeChatScreen() {
    auto screen = ChatViewController::instantiate(services_);
    if (screen) Log::print("New Addition");
    return screen;
}

void Kestrune::readyChatScreen(ChatViewController& screen) {
    services_.store()->CreateChatDatabase();
    ensureConversationUuID(screen);
    screen.setModalPresentationStyle(ModalPresentationStyle::fullScreen);
}

void Kestrune::ensureConversationUuID(const ChatViewController& screen) {
    auto& settings = CustomUserDefaultChat::sheard();
    auto conversationUuID = settings.getConversationUuID();
    // Settings let go as someone else's name no conversation: the work of the one presented is in the one the
    // store recorded for them (the settings may not have been able to keep it).
    if (conversationUuID.empty())
        conversationUuID = services_.store()
                               ->recordedConversation(CustomUserDefaultChat::addressDigest(settings.getCustomerEmail()))
                               .value_or("");
    // The built-in placeholder would put every customer into one conversation: it is never kept.
    if (conversationUuID.empty() || conversationUuID == ChatViewController::placeholderConversationUuID)
        conversationUuID = screen.generateUuID();
    settings.saveConversationUuID(conversationUuID);
}

void Kestrune::presentKestruneVC(const std::shared_ptr<ViewController>& from, const std::string& customerName,
                                 const std::string& customerEmail, const std::string& customerPhone,
                                 const std::string& customerCNIC, const std::string& deviceTokenFCM,
                                 const std::string& channelId) {
    (void)presentKestruneVCResult(from, customerName, customerEmail, customerPhone, customerCNIC,
                                  deviceTokenFCM, channelId);
}

Result<void>
Kestrune::presentKestruneVCResult(const std::shared_ptr<ViewController>& from,
                                  const std::string& customerName, const std::string& customerEmail,
                                  const std::string& customerPhone, const std::string& customerCNIC,
                                  const std::string& deviceTokenFCM, const std::string& channelId) {
    adoptPlatformDefaults();
    auto made = ChatViewController::instantiateResult(services_);
    if (!made) {
        // The console line stays, as for the other ways in.
        Log::print(made.error().message);
        return made.error();
    }
    auto screen = *made;
    Log::print("New Addition");
    // Stored only once the screen is accepted: a refused one leaves the shown customer's chat paired with
    // that customer's identity, for whatever opens the chat next.
    auto storeIdentity = [&] {
        // Before anything that needs room: from here on the store is this customer's, or a visitor's.
        takeStoreFor(customerEmail);
        auto& settings = CustomUserDefaultChat::sheard();
        settings.saveChannelId(channelId);
        settings.setFcmToken(deviceTokenFCM);
        settings.saveCustomerName(customerName);
        settings.saveCustomerEmail(customerEmail);
        settings.saveCustomerPhoneNumber(customerPhone);
        settings.saveCustomerCnic(customerCNIC);
        readyChatScreen(*screen);
        recordStoreFor(customerEmail);
    };
    if (auto replaced = presentReplacing(from, screen, storeIdentity); !replaced) return replaced.error();
    if (liveScreen_.lock() != screen)
        return Error{ErrorKind::other,
                     "The chat screen could not be presented from the host's view controller"};
    return {};
}

namespace {

// Whom this customer session took the store for (the digest of their address; empty for a visitor), once it
// has: where the mark could not be written, memory still knows while the process lives.
struct StoreTakenFor {
    std::optional<std::string> digest;
};

// Whose the store is, by what decides it first: this session's memory, the one answer of the disk
// (whoseStoreIs), and only where there is no mark (a file of an earlier version, or a mark that could not be
// made) the store's record and the settings. The digest of the owner's address, empty for a visitor's, none when
// nobody's can be known.
std::optional<std::string> storeOwner(DatabaseChat& store) {
    if (auto taken = CustomerSession::current()->held<StoreTakenFor>()->digest) return taken;
    switch (const auto mark = whoseStoreIs(FileManager::defaultManager()); mark.kind) {
    case StoreMark::Kind::visitor: return std::string();
    case StoreMark::Kind::customer: return mark.digest;
    case StoreMark::Kind::unclear: return std::nullopt;
    case StoreMark::Kind::none: break;
    }
    store.CreateChatDatabase();
    if (const auto recorded = store.recordedCustomer(); recorded && CustomUserDefaultChat::namesCustomer(*recorded))
        return CustomUserDefaultChat::addressDigest(*recorded);
    if (const auto email = CustomUserDefaultChat::sheard().getCustomerEmail();
        CustomUserDefaultChat::namesCustomer(email) &&
        !CustomUserDefaultChat::sheard().settingsNameLoggedOutCustomer())
        return CustomUserDefaultChat::addressDigest(email);
    // A visitor's store of an earlier version, or one whose marks disagree: nobody's that can be known.
    return std::nullopt;
}

} // namespace

void Kestrune::takeStoreFor(const std::string& customerEmail) {
    const auto presented = CustomUserDefaultChat::addressDigest(customerEmail);
    const auto owner = storeOwner(*services_.store());
    bool previousMustGo = false;
    // Theirs, or a visitor's that whoever is presented takes with what the visitor wrote. Another customer's,
    // or nobody's that can be known, starts clean, as after a log-out: nothing of it is shown, kept or sent
    // for this customer, and no conversation or customer id of anyone else's stays in the settings (what the
    // server holds comes back with the history).
    if (!owner) {
        auto store = services_.store();
        // An empty one loses only the ids the settings kept, which may be anyone's; the rest of the device (a
        // first start's files among them) is left as it is.
        if (store->holdsAnything() || !outgoingSends().empty() || !heldSendRecords().empty()) logOutUser();
        else CustomUserDefaultChat::sheard().emptyUserDefaultsChat();
    } else if (!owner->empty() && *owner != presented) {
        // A change of owner to the one presented, which an earlier process began and the disk kept waiting:
        // the previous owner was let go then, and what the one presented made meanwhile is theirs, in their own
        // folders, with settings that name them. The change is carried out now: the previous owner's store and
        // files go, and nothing of theirs. Settings can name a customer only once a change to them has begun;
        // settings that name nobody may also be a customer's that lost their address, so a visitor's change is
        // known by the previous owner's log-out noted beside the store. Anyone else presented logs out whoever
        // is left.
        const auto& files = FileManager::defaultManager();
        if (whoseNewWorkIs(files) == presented && (!presented.empty() || isNotedLoggedOut(files, *owner)))
            previousMustGo = true;
        else
            logOutUser();
    }
    // Settings written for another customer are never this one's, whoever's the store is (a session that
    // could not take the store still wrote them).
    auto& settings = CustomUserDefaultChat::sheard();
    if (settings.isAnotherCustomer(customerEmail)) settings.emptyUserDefaultsChat();
    CustomerSession::current()->held<StoreTakenFor>()->digest = presented;
    // One rename, before anything that needs room is written; where the disk refuses it, or kept the previous
    // owner's file, nothing of the file is this customer's until the change is carried out. Whose the store is
    // then is the first of the mark and the settings to name the customer (whoseStoreIs): beside a visitor's mark
    // the rename could not move, settings that name them say the visitor's store is theirs to every later
    // reader, and settings that could not take them either leave the change as none.
    (void)handStoreOver(presented, previousMustGo);
}

void Kestrune::keepAnotherCustomersStoreAway() {
    // A change under way already keeps the store from everyone until it is carried out.
    if (storeHandoverPending()) return;
    auto& settings = CustomUserDefaultChat::sheard();
    // Settings a disk kept from being emptied at a log-out name a customer who left; whoever was presented
    // after them cannot be told from them (the mark may name them, or nobody yet), so the chat acts for
    // nobody.
    if (settings.settingsNameLoggedOutCustomer()) {
        const auto left = CustomUserDefaultChat::addressDigest(settings.getCustomerEmail());
        settings.emptyUserDefaultsChat();
        if (settings.synchronizeSettings()) (void)removeLoggedOutNote(FileManager::defaultManager(), left);
    }
    const auto mark = whoseStoreIs(FileManager::defaultManager());
    const auto owner = CustomUserDefaultChat::addressDigest(settings.getCustomerEmail());
    const bool customers = mark.kind == StoreMark::Kind::customer;
    // The customer's own, whole; or nobody's that can be known; or a visitor's that nobody took.
    if ((customers && mark.digest == owner && !mark.visitorsFilesTaken) || !customers) return;
    // Settings that name nobody cannot tell a log-out the disk refused from settings a full disk cost the
    // customer (a forced log-out's), whose queued work waits in the store: it is kept for whoever is
    // presented next, and read by no one meanwhile.
    if (owner.empty()) return services_.store()->withholdFile();
    // Another's goes; a visitor's that the customer presented last took (or was taking, files and all) is
    // theirs, with what the visitor left in the widget's folders.
    CustomerSession::current()->held<StoreTakenFor>()->digest = owner;
    (void)handStoreOver(owner, mark.digest != owner);
}

void Kestrune::recordStoreFor(const std::string& customerEmail) {
    auto store = services_.store();
    // The store records its customer too, for what reads the file alone; a full disk owes it.
    const auto recorded = store->recordedCustomer();
    if (!recorded || CustomUserDefaultChat::addressDigest(*recorded) != CustomUserDefaultChat::addressDigest(customerEmail))
        (void)store->recordCustomer(customerEmail);
    // Settings that lost the sync point (or missed its last move) take the store's, so that the catch-up
    // starts where the stored rows end rather than at the newest page.
    auto& settings = CustomUserDefaultChat::sheard();
    if (const auto point = store->recordedSyncPoint(); point > settings.getLastMessageId())
        settings.setLastMessageId(point);
}

void Kestrune::presentChatViewControllerFromNotification(const std::shared_ptr<ViewController>& from) {
    adoptPlatformDefaults();
    auto screen = makeChatScreen();
    if (!screen) return;
    keepAnotherCustomersStoreAway();
    readyChatScreen(*screen);
    (void)presentReplacing(from, screen);
}

void Kestrune::handleRemoteNotification(const UserInfo&, Application::State appState) {
    adoptPlatformDefaults();
    auto screen = makeChatScreen();
    if (!screen) return;
    keepAnotherCustomersStoreAway();
    readyChatScreen(*screen);
    auto window = Application::shared().keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) return;
    if (appState == Application::State::active) {
        isAppLauncedFromKilledStateSetter(false);
        return (void)presentReplacing(root, screen);
    }
    // One presentation waits at a time: a newer notification's screen replaces the one still waiting.
    auto activation = NotificationCenter::defaultCenter().addObserver(
        Application::didBecomeActiveNotification, nullptr, [root, screen](const Notification&) {
            auto& entry = Kestrune::shared();
            if (!entry.isAppFullyLaunched) return;
            entry.isAppLauncedFromKilledStateSetter(false);
            // The center keeps this handler alive until it returns.
            entry.deferredPresentation_.reset();
            (void)entry.presentReplacing(root, screen);
        });
    // The screen is the customer's who is signed in now: whichever way they log out before the activation,
    // it is never shown to the one who uses the app next.
    auto sessionEnd =
        CustomerSession::current()->whenEnded([] { Kestrune::shared().deferredPresentation_.reset(); });
    deferredPresentation_ =
        ObserverToken([activation = std::make_shared<ObserverToken>(std::move(activation)),
                       sessionEnd = std::make_shared<ObserverToken>(std::move(sessionEnd))] {
            activation->reset();
            sessionEnd->reset();
        });
}

Result<void> Kestrune::presentReplacing(const std::shared_ptr<ViewController>& from,
                                        const std::shared_ptr<ChatViewController>& screen,
                                        const std::function<void()>& accepted) {
    auto previous = liveScreen_.lock();
    if (previous == screen) previous.reset();
    auto presenter = previous ? previous->presentingViewController() : nullptr;
    // The closed screen leaves first; a host controller shown on top of it goes with it.
    const bool leavesFirst = presenter && !previous->isBeingDismissed();
    auto host = leavesFirst && isOnTopOf(from, previous) ? presenter : from;
    // Asked before the shown screen is closed, since its dismissal completes later: a new screen that cannot
    // be shown leaves the customer's chat open and shown as it was.
    const auto refusal = host ? host->presentationRefusal(*screen, leavesFirst && host == presenter)
                              : std::optional<std::string>(std::string());
    if (refusal) {
        auto reason = "The chat screen could not be presented from the host's view controller" +
                      (refusal->empty() ? std::string() : ", " + *refusal);
        Log::print(reason);
        return Error{ErrorKind::other, std::move(reason)};
    }
    // The latest request shown wins: a presentation still waiting for activation would replace this screen.
    // A refused one changes nothing.
    deferredPresentation_.reset();
    // Before the screen loads its view, which reads what this stores.
    if (accepted) accepted();
    liveScreen_ = screen;
    if (previous) previous->close();
    if (!leavesFirst) {
        presentNow(host, screen);
        return {};
    }
    presenter->dismiss(false, [this, host, screen] { presentNow(host, screen); });
    return {};
}

void Kestrune::presentNow(const std::shared_ptr<ViewController>& from,
                          const std::shared_ptr<ChatViewController>& screen) {
    const bool shown = from && from->present(screen, true);
    if (!shown && liveScreen_.lock() == screen) liveScreen_.reset();
}

void Kestrune::adoptPlatformDefaults() { (void)adoptApplicationDataDefaults(); }

void Kestrune::createDatabase() { (void)createDatabaseResult(); }

Result<void> Kestrune::createDatabaseResult() {
    adoptPlatformDefaults();
    auto store = services_.store();
    Log::print("New Addition");
    return store->tryCreateChatDatabase();
}

void Kestrune::appDidFinishLaunching() {
    adoptPlatformDefaults();
    isAppFullyLaunched = true;
    // Downloads killed with an earlier run of the host leave their files; this run's own stay.
    removeAbandonedTransfers(FileManager::defaultManager());
    // So do picks that run ended before their Send: a copy no row or upload names is read by nothing again.
    // A store that cannot tell keeps every copy.
    removeUnclaimedOutgoingCopies(FileManager::defaultManager(), [store = services_.store()](const std::string& id) {
        const auto named = store ? store->tryNamesProvisionalId(id) : Result<bool>(true);
        return !named || *named;
    });
}

void Kestrune::isAppLauncedFromKilledStateSetter(bool value) { isAppKilledState = value; }

bool Kestrune::isAppLauncedFromKilledStateGetter() const { return isAppKilledState; }

void Kestrune::logOutUser() {
    adoptPlatformDefaults();
    // What plays or is shown for the customer ends with their session, whichever way in logged them out.
    CustomUserDefaultChat::sheard().logOutChatUser();
}

bool Kestrune::isKestruneWidgetNotification(const UserInfo&) const { return false; }

std::shared_ptr<ChatViewController> Kestrune::liveChatScreen() const {
    auto screen = liveScreen_.lock();
    return screen && !screen->isClosed() ? screen : nullptr;
}

void Kestrune::reset() {
    isAppFullyLaunched = false;
    isAppKilledState = false;
    deferredPresentation_.reset();
    liveScreen_.reset();
    services_ = ChatServices{};
}

} // namespace zorvane
