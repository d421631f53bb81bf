#pragma once

#include "entry/ChatDatabase.h"
#include "entry/NotificationData.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

// What the widget remembers across launches besides the messages: the customer's identity, the channel,
// the tokens, the identifiers the server assigned, a few flags and one notification record. Every value
// lives in UserDefaults::standard() under a fixed key; nothing is cached here, so a getter always sees
// the latest write from any thread.
//
// Getters never fail: a missing key, or a value of another kind, gives the empty text ("0" for the
// conversation count), 0, false or no record. An absent optional argument removes the key.
class CustomUserDefaultChat {
  public:
    // The caption the selected-file preview's Send hands to the chat screen, until the screen sends it.
    static constexpr std::string_view pendingCaptionKey = "messageStr";

    static CustomUserDefaultChat& sheard();

    // Takes the process's one store object (creating it when needed).
    CustomUserDefaultChat();
    CustomUserDefaultChat(const CustomUserDefaultChat&) = delete;
    CustomUserDefaultChat& operator=(const CustomUserDefaultChat&) = delete;

    // The local chat store; only deleteChatDataBase() and a change of the store's owner use it.
    std::shared_ptr<ChatDatabase> dbChatObj;

    std::int64_t getCustomerID() const;
    void saveCustomerId(std::optional<std::int64_t> customerId);

    std::string getsaveConnectionId() const;
    void saveConnectionId(std::optional<std::string> connectionId);

    std::string getCustomerEmail() const;
    std::string getCustomerName() const;
    std::string getCustomerPhoneNumber() const;
    std::string getCustomerCnic() const;
    void saveCustomerEmail(std::optional<std::string> CustomerEmail);
    void saveCustomerCnic(std::optional<std::string> customerCnic);
    void saveCustomerPhoneNumber(std::optional<std::string> customerPhoneNumber);
    void saveCustomerName(std::optional<std::string> customerName);
    // Whether `customerEmail` is another customer's than the one stored: a customer is stored once an address
    // is, and two addresses are one customer's when they differ only in the case of their ASCII letters or in
    // spaces around them. No address where one was stored is another customer; an empty address stored is
    // nobody's, and whoever is presented after it takes over what was written meanwhile.
    bool isAnotherCustomer(std::string_view customerEmail) const;
    // The same rule for an address stored anywhere (the settings', the store's own record).
    static bool isAnotherCustomersAddress(std::string_view stored, std::string_view presented);
    // Whether `email` names a customer: anything but spaces.
    static bool namesCustomer(std::string_view email);
    // What names the customer of `email` beside the store, by the same rule, without keeping the address in
    // the clear: a digest of it, or empty for an address that names nobody (a visitor).
    static std::string addressDigest(std::string_view email);

    void saveToken(std::optional<std::string> token);
    void saveChatToken(std::optional<std::string> token);
    std::string getToken() const;
    std::string getChatToken() const;

    std::string getConversationUuID() const;
    void saveConversationUuID(std::optional<std::string> conversationUuID);

    std::string getChannelId() const;
    void saveChannelId(std::optional<std::string> channelId);

    void saveDisplayName(std::optional<std::string> displayName);
    std::string getDisplayName() const;
    void saveOrganizationName(std::optional<std::string> organizationName);
    std::string getOrganizationName() const;

    // Unlike the other text getters, a stored number reads as its decimal text.
    std::string getFcmToken() const;
    void setFcmToken(const std::string& token);

    // Written without flush.
    void saveCustomerUidFromServer(const std::string& id);
    std::string getCustomerUidFromServer() const;
    // Written without flush; "0" when missing.
    void saveConversationCountFromServer(const std::string& count);
    std::string getConversationCountFromServer() const;

    void saveIsResolved(bool isResolved);
    // A stored number other than 0 also reads as true.
    bool getIsResolved() const;

    // The setters below are written without flush.
    void setChatNotificationBool(bool value);
    bool getChatNotificationBool() const;

    // Server id of the message the store saved last.
    void setLastMessageId(std::int64_t id);
    std::int64_t getLastMessageId();

    void checkFirstTimeWelcomeMessageBool(bool value);
    bool getFirstTimeWelcomeMessageBool() const;

    // Stores true.
    void saveWelcomeMsgBusinessHourFirstTime();
    bool getWelcomeMsgBusinessHourFirstTime() const;

    void setNotificationBool(bool value);
    bool getNotificationBool() const;

    // Kept as the record's JSON bytes; bytes that do not decode read as no record.
    void setNotificationData(const NotificationData& notificationData);
    std::optional<NotificationData> getNotificationData() const;

    // A new random identifier, upper-case 8-4-4-4-12; nothing is stored.
    std::string generateUuID() const;

    // Removes every key of the widget except "fcmToken", "saveIsResolved" and "saveChannelID", without flush.
    void emptyUserDefaultsChat();
    // Removes "Kestrune.db" from the documents directory and has the store create it again empty; says whether
    // the old file is gone (or was never there).
    bool deleteChatDataBase();
    // Removes "Kestrune.db" and its companions, and nothing else: no line, and the store is not made again.
    // Whether the file is gone (or was never there).
    bool removeStoreFile() const;
    // Whether the settings as they stand are kept on disk (tried once more).
    bool synchronizeSettings();
    // Whether the settings name a customer whose log-out could not be seen to empty them: they are no longer
    // that customer's, and nobody else's either.
    bool settingsNameLoggedOutCustomer() const;
    // Ends the customer's session and removes what the widget holds of them. The store's mark names them
    // until the rest is gone, and then says the new, empty store is a visitor's: a kill at any step leaves a
    // store that is still theirs or holds nothing of theirs. A store the disk will not let go of stays
    // theirs, with their files, withheld from every store call until it goes (see StoreHandover.h).
    void logOutChatUser();
    // The steps the log-out takes on disk before it hands the store over, by name, in order.
    static std::vector<std::string_view> logOutSteps();
};

} // namespace zorvane
