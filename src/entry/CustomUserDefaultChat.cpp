#include "entry/CustomUserDefaultChat.h"
#include "entry/CustomerSession.h"
#include "entry/StoreHandover.h"
#include "entry/WidgetFiles.h"

#include "platform/foundation/Digest.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/json/RecordCoder.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

namespace zorvane {

namespace {

constexpr std::string_view customerIDKey = "customerID";
constexpr std::string_view connectionIdKey = "saveConnectionId";
constexpr std::string_view customerEmailKey = "CustomerEmailPref";
constexpr std::string_view customerNameKey = "CustomerNamePref";
constexpr std::string_view customerPhoneNumberKey = "CustomerPhoneNumberPref";
constexpr std::string_view customerCnicKey = "CustomerCnicPref";
constexpr std::string_view tokenKey = "token";
constexpr std::string_view chatTokenKey = "tokenchat";
constexpr std::string_view conversationUuIDKey = "saveConversationUuID";
constexpr std::string_view channelIdKey = "saveChannelID";
constexpr std::string_view displayNameKey = "OrgnizationDisplayName";
constexpr std::string_view organizationNameKey = "organizationName";
constexpr std::string_view fcmTokenKey = "fcmToken";
constexpr std::string_view customerUidFromServerKey = "CustomerUidFromServer";
constexpr std::string_view conversationCountFromServerKey = "ConversationCountFromServer";
constexpr std::string_view isResolvedKey = "saveIsResolved";
constexpr std::string_view chatNotificationBoolKey = "NotificationChatBoolean";
constexpr std::string_view lastMessageIdKey = "LastMessageId";
constexpr std::string_view firstTimeWelcomeMessageKey = "FirstTimeWelcomeMessage";
constexpr std::string_view welcomeMsgBusinessHourKey = "WelcomeMsgBusinessHour";
constexpr std::string_view notificationBoolKey = "NotificationBoolean";
constexpr std::string_view notificationDataKey = "NotificationData";
constexpr std::string_view captionKey = CustomUserDefaultChat::pendingCaptionKey;

// Removed at log-out, in this order; the device token and the resolved flag outlive the session, and so does
// the channel: it is the host's, not the customer's, and a chat opened from a notification for nobody joins
// on it as a visitor's does. The caption of a preview's Send is the customer's text too: left behind, the
// next customer's texts would carry it.
constexpr std::array<std::string_view, 20> sessionKeys = {
    customerIDKey,          connectionIdKey,        customerEmailKey,
    customerPhoneNumberKey, customerNameKey,        customerCnicKey,
    tokenKey,               chatTokenKey,           displayNameKey,
    organizationNameKey,    customerUidFromServerKey, conversationCountFromServerKey,
    chatNotificationBoolKey, lastMessageIdKey,      firstTimeWelcomeMessageKey,
    conversationUuIDKey,    welcomeMsgBusinessHourKey, notificationBoolKey,
    notificationDataKey,    captionKey,
};

// SQLite's companions of the store's file: left behind, a journal would be replayed into the new file.
constexpr std::array<std::string_view, 3> storeCompanionSuffixes = {"-journal", "-wal", "-shm"};

UserDefaults& defaults() { return UserDefaults::standard(); }

std::string text(std::string_view key, std::string fallback = {}) {
    const auto value = defaults().object(key);
    if (value) {
        if (const auto* stored = std::get_if<std::string>(&*value)) return *stored;
    }
    return fallback;
}

std::int64_t int64(std::string_view key) {
    const auto value = defaults().object(key);
    if (!value) return 0;
    if (const auto* number = std::get_if<std::int64_t>(&*value)) return *number;
    if (const auto* number = std::get_if<double>(&*value)) {
        // Only a whole number inside the 64-bit range converts exactly.
        constexpr double limit = 9223372036854775808.0; // 2^63
        if (*number >= -limit && *number < limit && std::trunc(*number) == *number)
            return static_cast<std::int64_t>(*number);
    }
    return 0;
}

bool flag(std::string_view key) {
    const auto value = defaults().object(key);
    if (value) {
        if (const auto* stored = std::get_if<bool>(&*value)) return *stored;
    }
    return false;
}

// A value that did not change is neither written nor synchronized again.
template <class T> void write(const std::optional<T>& value, std::string_view key, bool flush) {
    if (defaults().set(value, key) && flush) defaults().synchronize();
}

template <class T> void write(const T& value, std::string_view key, bool flush) {
    if (defaults().set(value, key) && flush) defaults().synchronize();
}

// A token taken away must not stay kept in a file that cannot be written now: the file goes instead. Any other
// removal waits for the next write, so that a full disk never costs the signed-in customer their settings.
void writeToken(const std::optional<std::string>& token, std::string_view key) {
    const bool changed =
        token ? defaults().set(*token, key) : defaults().removeObject(key, UserDefaults::Removal::mustNotStayKept);
    if (changed) defaults().synchronize();
}

} // namespace

CustomUserDefaultChat& CustomUserDefaultChat::sheard() {
    static CustomUserDefaultChat instance;
    return instance;
}

CustomUserDefaultChat::CustomUserDefaultChat() : dbChatObj(ChatDatabase::shared()) {}

std::int64_t CustomUserDefaultChat::getCustomerID() const { return int64(customerIDKey); }
void CustomUserDefaultChat::saveCustomerId(std::optional<std::int64_t> customerId) {
    write(customerId, customerIDKey, true);
}

std::string CustomUserDefaultChat::getsaveConnectionId() const { return text(connectionIdKey); }
void CustomUserDefaultChat::saveConnectionId(std::optional<std::string> connectionId) {
    write(connectionId, connectionIdKey, true);
}

std::string CustomUserDefaultChat::getCustomerEmail() const { return text(customerEmailKey); }
std::string CustomUserDefaultChat::getCustomerName() const { return text(customerNameKey); }
std::string CustomUserDefaultChat::getCustomerPhoneNumber() const { return text(customerPhoneNumberKey); }
std::string CustomUserDefaultChat::getCustomerCnic() const { return text(customerCnicKey); }
namespace {

// An address as its customer would read it: without the spaces around it, its ASCII letters in one case.
// Nothing else is folded: two addresses that differ otherwise may be two people's.
std::string customerAddress(std::string_view email) {
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!email.empty() && isSpace(email.front())) email.remove_prefix(1);
    while (!email.empty() && isSpace(email.back())) email.remove_suffix(1);
    std::string address(email);
    for (auto& c : address)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return address;
}

} // namespace

bool CustomUserDefaultChat::isAnotherCustomersAddress(std::string_view stored, std::string_view presented) {
    // No address (a visitor not signed in yet) is nobody's: what they wrote is theirs who signs in next.
    return namesCustomer(stored) && customerAddress(stored) != customerAddress(presented);
}

bool CustomUserDefaultChat::namesCustomer(std::string_view email) { return !customerAddress(email).empty(); }

std::string CustomUserDefaultChat::addressDigest(std::string_view email) {
    const auto address = customerAddress(email);
    return address.empty() ? std::string() : sha256Hex(address);
}

bool CustomUserDefaultChat::isAnotherCustomer(std::string_view customerEmail) const {
    // Nothing stored (a first presentation, or one after a log-out): nobody's session to end.
    const auto stored = defaults().object(customerEmailKey);
    const auto* text = stored ? std::get_if<std::string>(&*stored) : nullptr;
    return text && isAnotherCustomersAddress(*text, customerEmail);
}

void CustomUserDefaultChat::saveCustomerEmail(std::optional<std::string> CustomerEmail) {
    write(CustomerEmail, customerEmailKey, true);
}
void CustomUserDefaultChat::saveCustomerCnic(std::optional<std::string> customerCnic) {
    write(customerCnic, customerCnicKey, true);
}
void CustomUserDefaultChat::saveCustomerPhoneNumber(std::optional<std::string> customerPhoneNumber) {
    write(customerPhoneNumber, customerPhoneNumberKey, true);
}
void CustomUserDefaultChat::saveCustomerName(std::optional<std::string> customerName) {
    write(customerName, customerNameKey, true);
}

void CustomUserDefaultChat::saveToken(std::optional<std::string> token) { writeToken(token, tokenKey); }
void CustomUserDefaultChat::saveChatToken(std::optional<std::string> token) { writeToken(token, chatTokenKey); }
std::string CustomUserDefaultChat::getToken() const { return text(tokenKey); }
std::string CustomUserDefaultChat::getChatToken() const { return text(chatTokenKey); }

std::string CustomUserDefaultChat::getConversationUuID() const { return text(conversationUuIDKey); }
void CustomUserDefaultChat::saveConversationUuID(std::optional<std::string> conversationUuID) {
    write(conversationUuID, conversationUuIDKey, true);
    // The store keeps it beside the work written in it: settings the disk kept from taking it may name someone
    // else at the next start, and are let go then.
    if (conversationUuID && dbChatObj)
        dbChatObj->recordConversation(*conversationUuID, addressDigest(getCustomerEmail()));
}

std::string CustomUserDefaultChat::getChannelId() const { return text(channelIdKey); }
void CustomUserDefaultChat::saveChannelId(std::optional<std::string> channelId) {
    write(channelId, channelIdKey, true);
}

void CustomUserDefaultChat::saveDisplayName(std::optional<std::string> displayName) {
    write(displayName, displayNameKey, true);
}
std::string CustomUserDefaultChat::getDisplayName() const { return text(displayNameKey); }
void CustomUserDefaultChat::saveOrganizationName(std::optional<std::string> organizationName) {
    write(organizationName, organizationNameKey, true);
}
std::string CustomUserDefaultChat::getOrganizationName() const { return text(organizationNameKey); }

std::string CustomUserDefaultChat::getFcmToken() const { return defaults().string(fcmTokenKey).value_or(""); }
void CustomUserDefaultChat::setFcmToken(const std::string& token) { write(token, fcmTokenKey, true); }

void CustomUserDefaultChat::saveCustomerUidFromServer(const std::string& id) {
    write(id, customerUidFromServerKey, false);
}
std::string CustomUserDefaultChat::getCustomerUidFromServer() const { return text(customerUidFromServerKey); }
void CustomUserDefaultChat::saveConversationCountFromServer(const std::string& count) {
    write(count, conversationCountFromServerKey, false);
}
std::string CustomUserDefaultChat::getConversationCountFromServer() const {
    return text(conversationCountFromServerKey, "0");
}

void CustomUserDefaultChat::saveIsResolved(bool isResolved) { write(isResolved, isResolvedKey, true); }
bool CustomUserDefaultChat::getIsResolved() const { return defaults().boolean(isResolvedKey); }

void CustomUserDefaultChat::setChatNotificationBool(bool value) { write(value, chatNotificationBoolKey, false); }
bool CustomUserDefaultChat::getChatNotificationBool() const { return flag(chatNotificationBoolKey); }

void CustomUserDefaultChat::setLastMessageId(std::int64_t id) { write(id, lastMessageIdKey, false); }
std::int64_t CustomUserDefaultChat::getLastMessageId() { return int64(lastMessageIdKey); }

void CustomUserDefaultChat::checkFirstTimeWelcomeMessageBool(bool value) {
    write(value, firstTimeWelcomeMessageKey, false);
}
bool CustomUserDefaultChat::getFirstTimeWelcomeMessageBool() const { return flag(firstTimeWelcomeMessageKey); }

void CustomUserDefaultChat::saveWelcomeMsgBusinessHourFirstTime() { write(true, welcomeMsgBusinessHourKey, false); }
bool CustomUserDefaultChat::getWelcomeMsgBusinessHourFirstTime() const { return flag(welcomeMsgBusinessHourKey); }

void CustomUserDefaultChat::setNotificationBool(bool value) { write(value, notificationBoolKey, false); }
bool CustomUserDefaultChat::getNotificationBool() const { return flag(notificationBoolKey); }

void CustomUserDefaultChat::setNotificationData(const NotificationData& notificationData) {
    const auto encoded = json::encode(notificationData);
    if (!encoded) {
        defaults().removeObject(notificationDataKey);
        return;
    }
    write(Bytes(encoded->begin(), encoded->end()), notificationDataKey, false);
}

std::optional<NotificationData> CustomUserDefaultChat::getNotificationData() const {
    const auto bytes = defaults().data(notificationDataKey);
    if (!bytes) return std::nullopt;
    const std::string_view encoded(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    auto decoded = json::decode<NotificationData>(encoded);
    if (!decoded) return std::nullopt;
    return std::move(decoded).value();
}

std::string CustomUserDefaultChat::generateUuID() const { return UUID::make().uuidString(); }

void CustomUserDefaultChat::emptyUserDefaultsChat() {
    // The customer who leaves must not stay kept: a file that cannot take these removals goes.
    for (const auto key : sessionKeys) defaults().removeObject(key, UserDefaults::Removal::mustNotStayKept);
}

namespace {

std::optional<std::filesystem::path> storeFile(const FileManager& files) {
    const auto directories = files.urls(SearchPathDirectory::documentDirectory, SearchPathDomainMask::userDomainMask);
    if (directories.empty()) return std::nullopt;
    return std::filesystem::path(directories.front().path()) / std::string(FileManager::storeFileName);
}

} // namespace

bool CustomUserDefaultChat::removeStoreFile() const {
    const auto& files = FileManager::defaultManager();
    // Without a documents directory there is no file to remove; the store reports its own trouble.
    const auto path = storeFile(files);
    if (!path || !files.fileExists(*path)) return true;
    if (!files.removeItem(*path)) return false;
    for (const auto suffix : storeCompanionSuffixes) {
        const std::filesystem::path companion = path->string() + std::string(suffix);
        if (files.fileExists(companion)) (void)files.removeItem(companion);
    }
    return true;
}

bool CustomUserDefaultChat::deleteChatDataBase() {
    if (const auto path = storeFile(FileManager::defaultManager())) Log::print(path->string());
    const bool gone = removeStoreFile();
    if (!gone) Log::print("no database to delete");
    if (dbChatObj) dbChatObj->CreateChatDatabase();
    return gone;
}

bool CustomUserDefaultChat::synchronizeSettings() {
    return defaults().synchronize();
}

bool CustomUserDefaultChat::settingsNameLoggedOutCustomer() const {
    const auto digest = addressDigest(getCustomerEmail());
    return !digest.empty() && isNotedLoggedOut(FileManager::defaultManager(), digest);
}

namespace {

// A customer's log-out as it goes: whom it lets go (the digest of their address, empty for a visitor), and
// whether their store went.
struct LeavingCustomer {
    std::string digest;
    bool storeGone = false;
};

// Its steps on disk, in order; each goes on whatever the disk refused (the customer's session ends all the
// same), and the handover after them takes what is left. Until that last step the mark still names the
// customer, so that whoever is presented after a kill in between is not handed what is left of them.
constexpr std::array<ChangeOfOwnerStep<LeavingCustomer>, 4> logOutStepList = {{
    // First: settings the disk keeps from being emptied, or a kill before they are, must not be read as the
    // customer's later, when the mark names someone else or nobody. It goes once the settings let them go.
    {"the log-out is noted beside the store", [](const LeavingCustomer& leaving) { return !leaving.digest.empty(); },
     [](LeavingCustomer& leaving) {
         (void)noteLoggedOut(FileManager::defaultManager(), leaving.digest);
         return true;
     }},
    {"the customer's store goes", [](const LeavingCustomer&) { return true; },
     [](LeavingCustomer& leaving) {
         leaving.storeGone = CustomUserDefaultChat::sheard().deleteChatDataBase();
         return true;
     }},
    // The customer's downloads, recordings and preview copies go with the conversation they came from, and
    // only once no row names them: a store the disk keeps stays theirs with their files, until the handover
    // removes both. What the disk keeps lies in their own folders, which whichever process carries the change
    // out removes.
    {"the customer's files go", [](const LeavingCustomer& leaving) { return leaving.storeGone; },
     [](LeavingCustomer&) {
         (void)removeWidgetFiles(FileManager::defaultManager());
         return true;
     }},
    {"the settings let the customer go", [](const LeavingCustomer&) { return true; },
     [](LeavingCustomer& leaving) {
         auto& settings = CustomUserDefaultChat::sheard();
         settings.emptyUserDefaultsChat();
         if (!leaving.digest.empty() && settings.synchronizeSettings())
             (void)removeLoggedOutNote(FileManager::defaultManager(), leaving.digest);
         return true;
     }},
}};

} // namespace

std::vector<std::string_view> CustomUserDefaultChat::logOutSteps() { return namesOfChangeOfOwnerSteps(logOutStepList); }

void CustomUserDefaultChat::logOutChatUser() {
    // Work still running for this customer writes and sends nothing from here on: the store it would write
    // to is about to become the next customer's.
    CustomerSession::endCurrent();
    LeavingCustomer leaving{.digest = addressDigest(getCustomerEmail())};
    (void)takeChangeOfOwnerSteps(logOutStepList, leaving);
    // Last, in one step: the mark says the new, empty store is a visitor's. A store that could not be removed
    // stays theirs, kept from everyone until it goes, and the files the disk kept go with it.
    (void)handStoreOver({}, !leaving.storeGone);
}

} // namespace zorvane
