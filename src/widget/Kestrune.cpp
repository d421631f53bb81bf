#include "widget/Kestrune.h"

#include "chat/ChatViewController.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/CustomerSession.h"
#include "entry/WidgetFiles.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/ApplicationData.h"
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
    ensureConversationUuID(screen);
    services_.store()->CreateChatDatabase();
    screen.setModalPresentationStyle(ModalPresentationStyle::fullScreen);
}

void Kestrune::ensureConversationUuID(const ChatViewController& screen) {
    auto& settings = CustomUserDefaultChat::sheard();
    auto conversationUuID = settings.getConversationUuID();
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
        auto& settings = CustomUserDefaultChat::sheard();
        // The stored conversation is its owner's: another customer presented without a log-out between starts
        // clean, as after one, and never sees or writes into it; so does anyone, when the owner cannot be
        // known and the store holds anything (what the server holds comes back with the history).
        if (settings.isAnotherCustomer(customerEmail) || !storeMayBeTakenBy(customerEmail)) logOutUser();
        // Before anything that needs room: without its mark, nobody takes the store for a visitor's.
        claimStoreFor(customerEmail);
        settings.saveChannelId(channelId);
        settings.setFcmToken(deviceTokenFCM);
        settings.saveCustomerName(customerName);
        settings.saveCustomerEmail(customerEmail);
        settings.saveCustomerPhoneNumber(customerPhone);
        settings.saveCustomerCnic(customerCNIC);
        readyChatScreen(*screen);
        takeStoreFor(customerEmail);
    };
    if (auto replaced = presentReplacing(from, screen, storeIdentity); !replaced) return replaced.error();
    if (liveScreen_.lock() != screen)
        return Error{ErrorKind::other,
                     "The chat screen could not be presented from the host's view controller"};
    return {};
}

namespace {

// The address this customer session took the store for, once it has: what the store's record and the settings
// could not keep, memory still knows while the process lives.
struct StoreTakenFor {
    std::optional<std::string> address;
};

} // namespace

bool Kestrune::storeMayBeTakenBy(const std::string& customerEmail) {
    if (const auto taken = CustomerSession::current()->held<StoreTakenFor>()->address)
        return !CustomUserDefaultChat::isAnotherCustomersAddress(*taken, customerEmail);
    auto store = services_.store();
    store->CreateChatDatabase();
    // A customer's record says whose it is, whatever the settings lost.
    if (const auto recorded = store->recordedCustomer();
        recorded && CustomUserDefaultChat::namesCustomer(*recorded))
        return !CustomUserDefaultChat::isAnotherCustomersAddress(*recorded, customerEmail);
    // Still the visitor's: whoever signs in takes what they wrote.
    if (storeIsMarkedAsVisitors(FileManager::defaultManager())) return true;
    // Recorded for nobody (a full disk, or a file older than the record): the settings' customer's, when they
    // name one (another one was logged out already).
    if (CustomUserDefaultChat::namesCustomer(CustomUserDefaultChat::sheard().getCustomerEmail())) return true;
    // A visitor's store a customer took without room to say so, or one that lost both record and settings:
    // nobody's that can be known. Only an empty one is taken: no row, no held work, and no document Send left
    // recorded beside its copy for the store to take.
    return !store->holdsAnything() && outgoingSends().empty();
}

void Kestrune::claimStoreFor(const std::string& customerEmail) {
    CustomerSession::current()->held<StoreTakenFor>()->address = customerEmail;
    const auto& files = FileManager::defaultManager();
    if (CustomUserDefaultChat::namesCustomer(customerEmail)) {
        (void)removeVisitorsMark(files);
        return;
    }
    // A visitor's from now on: marked so even where the record cannot be written (an empty file needs no room
    // on most disks), so that the customer who signs in next takes it.
    (void)markStoreAsVisitors(files);
}

void Kestrune::takeStoreFor(const std::string& customerEmail) {
    auto store = services_.store();
    // A store that records nobody, or a visitor, becomes the presented customer's, with what was written in
    // it. Not recorded (a full disk), it stays theirs by the settings and by this session, and the record is
    // written when it can be.
    const auto recorded = store->recordedCustomer();
    if (!recorded || (!CustomUserDefaultChat::namesCustomer(*recorded) && *recorded != customerEmail))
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
    readyChatScreen(*screen);
    (void)presentReplacing(from, screen);
}

void Kestrune::handleRemoteNotification(const UserInfo&, Application::State appState) {
    adoptPlatformDefaults();
    auto screen = makeChatScreen();
    if (!screen) return;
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
