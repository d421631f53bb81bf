#pragma once

#include "chat/ChatServices.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Result.h"
#include "platform/ui/Application.h"

#include <functional>
#include <memory>
#include <string>

namespace zorvane {

class ChatViewController;
class ViewController;

// The one object through which the host drives the widget: it prepares the local store, keeps the
// customer's identity in the identity store, presents the chat screen from the host's view controller
// (at once, or for a notification when the application next becomes active) and logs the customer out.
// The chat session itself belongs to the screen it presents.
//
// Every operation runs on the main loop's thread. At most one chat screen of the entry is live at a
// time: presenting again closes the screen shown before (its session ends) and replaces it, and the
// latest request wins over a deferred presentation still waiting.
class Kestrune {
  public:
    static Kestrune& shared();

    Kestrune(const Kestrune&) = delete;
    Kestrune& operator=(const Kestrune&) = delete;
    virtual ~Kestrune();

    // Stores the identity, then presents a new chat screen from `from`. An e-mail other than that of the
    // customer the store belongs to logs that customer out first, as `logOutUser` does; the same customer
    // keeps the conversation, and one who signs in after a visitor takes what the visitor wrote.
    virtual void presentKestruneVC(const std::shared_ptr<ViewController>& from, const std::string& customerName,
                                   const std::string& customerEmail, const std::string& customerPhone,
                                   const std::string& customerCNIC, const std::string& deviceTokenFCM,
                                   const std::string& channelId);
    // The same, with the outcome: the reason when the chat screen cannot be made (its interface file is not
    // found or does not load) or cannot be presented from `from`, so that a host can see the failure and not
    // only the console line. A screen that waits for the one it replaces to leave counts as presented.
    virtual Result<void>
    presentKestruneVCResult(const std::shared_ptr<ViewController>& from, const std::string& customerName,
                            const std::string& customerEmail, const std::string& customerPhone,
                            const std::string& customerCNIC, const std::string& deviceTokenFCM,
                            const std::string& channelId);
    // Presents a new chat screen with the identity already stored.
    virtual void presentChatViewControllerFromNotification(const std::shared_ptr<ViewController>& from);
    // Presents a new chat screen on the key window's root view controller: at once when the application is
    // active, else on its first did-become-active after `appDidFinishLaunching()`, unless the customer logs
    // out before then. The user info changes nothing.
    virtual void handleRemoteNotification(const UserInfo& userInfo, Application::State appState);
    // Creates the database file with its tables when it does not exist yet.
    virtual void createDatabase();
    // The same, with the store's outcome (no documents directory, a file that cannot be opened, a table
    // that cannot be made), so that a host can see the failure and not only the console line.
    virtual Result<void> createDatabaseResult();
    virtual void appDidFinishLaunching();
    // A flag for the host's own use; the widget only keeps it.
    virtual void isAppLauncedFromKilledStateSetter(bool value);
    virtual bool isAppLauncedFromKilledStateGetter() const;
    // Deletes the database and makes it anew, and forgets the widget's keys in the defaults store. A chat
    // screen still shown stays shown but takes nothing more: nothing typed, tapped or received on it is
    // written or sent, and it is no longer the live screen.
    virtual void logOutUser();
    virtual bool isKestruneWidgetNotification(const UserInfo& userInfo) const;

    // What the chat screens it makes are given (the shared objects by default).
    void setChatServices(ChatServices services) { services_ = std::move(services); }
    // The chat screen presented last, while it is open.
    std::shared_ptr<ChatViewController> liveChatScreen() const;
    // Back to the entry of a fresh process (tests): flags cleared, nothing waiting, no screen, default
    // services. A screen still open is left to its presenter.
    void reset();

  private:
    Kestrune() = default;

    // On Linux a host that set no documents directory or defaults store gets the program's own data folder.
    void adoptPlatformDefaults();
    // The scene "ChatViewController" of "MainChat"; null (with a console line) when it cannot be made.
    std::shared_ptr<ChatViewController> makeChatScreen();
    // Readies what the screen opens with: a conversation identifier, the database file, full screen.
    void readyChatScreen(ChatViewController& screen);
    void ensureConversationUuID(const ChatViewController& screen);
    // The one place that decides and changes whose the store is, for the customer presented with
    // `customerEmail` (empty: a visitor): theirs or a visitor's is taken with what it holds; another
    // customer's, or nobody's that can be known, is logged out first. The store's mark then names them; where
    // the disk refuses that change, the store is withheld from them until it allows it.
    void takeStoreFor(const std::string& customerEmail);
    // For a screen opened for whoever the settings name (a notification's): a store marked another customer's
    // (one a log-out could not remove) goes first, or is withheld until it can; with settings that name
    // nobody, or a customer whose log-out the disk kept from emptying them (they are emptied now), it is only
    // withheld, for the next presentation to decide. A visitor's store the customer they name was presented
    // for, and could not take on disk (or not wholly), is taken for them, with the visitor's files.
    void keepAnotherCustomersStoreAway();
    // The store records the customer it is taken for, and the settings take up its sync point.
    void recordStoreFor(const std::string& customerEmail);
    // Closes the live screen, if any, and presents `screen` in its place, running `accepted` first; refused,
    // with the reason, `accepted` not run and the live screen left as it was, when `screen` could not be
    // presented.
    Result<void> presentReplacing(const std::shared_ptr<ViewController>& from,
                                  const std::shared_ptr<ChatViewController>& screen,
                                  const std::function<void()>& accepted = {});
    void presentNow(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ChatViewController>& screen);

    bool isAppFullyLaunched = false;
    bool isAppKilledState = false;
    ChatServices services_;
    std::weak_ptr<ChatViewController> liveScreen_;
    // The presentation waiting for the application to become active, holding its screen and presenter; it
    // goes when the customer session it was made in ends.
    ObserverToken deferredPresentation_;
};

} // namespace zorvane
