/*
 * Tests the shared CustomUserDefaultChat store against the process's standard UserDefaults, inside
 * a TestEnvironment whose memory backend counts flushes and whose sink captures printed lines.
 * Table-driven tests plant raw values of each stored kind under each key and check what every
 * getter makes of them. They also check what every setter writes and whether it flushes. Further
 * tests cover the JSON-coded notification record, generated identifiers, the e-mail comparison
 * that tells customers apart, a file-backed store under a size limit, and log-out, which prunes
 * keys and replaces the chat database. The fixture builds a new environment for each test, and the
 * store's getters, setters and log-out are driven through the shared instance the environment sets
 * up.
 */
#include "entry/CustomUserDefaultChat.h"

#include "platform/foundation/FileDefaultsBackend.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/sqlite/Database.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane {
namespace {

using ::testing::Contains;
using ::testing::Not;

// Copies the characters of text into a byte buffer, so a test can store raw bytes (JSON or
// garbage) under a key that a getter reads as text or as a record.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Members initialize in declaration order, so env exists before backend, log and store are bound
// to what it installed.
class CustomUserDefaultChatTest : public ::testing::Test {
  protected:
    // The store reads and writes these same defaults, so a test can plant any raw value directly
    // under one of the store's keys.
    UserDefaults& defaults() { return UserDefaults::standard(); }
    // Gathers only the key names currently held, so log-out and identifier tests can compare whole
    // key sets without caring about values.
    std::set<std::string> storedKeys() {
        std::set<std::string> keys;
        for (const auto& [key, value] : defaults().dictionaryRepresentation()) keys.insert(key);
        return keys;
    }

    testing::TestEnvironment env;
    // The in-memory backend under the standard defaults; its synchronizeCount shows how many
    // flushes a setter caused.
    MemoryDefaultsBackend& backend = env.defaults();
    // Holds every line printed during the test, so tests can assert that nothing was logged or
    // that a given path was printed.
    CapturingSink& log = env.log();
    CustomUserDefaultChat& store = CustomUserDefaultChat::sheard();
};

// sheard() must return the same object on every call, and that object must already carry a
// database object, which log-out later uses to rebuild the chat database.
TEST_F(CustomUserDefaultChatTest, SheardIsOneInstanceHoldingTheSharedStoreObject) {
    EXPECT_EQ(&CustomUserDefaultChat::sheard(), &store);
    ASSERT_NE(store.dbChatObj, nullptr);
}

// --- getters ---------------------------------------------------------------------------------------

struct TextGetter {
    const char* key;
    // A member-function pointer, called as (store.*row.get)(), so one loop can drive every text
    // getter.
    std::string (CustomUserDefaultChat::*get)() const;
    // Expected result with the key absent.
    std::string whenMissing;
    std::string whenNumber; // the key holds the integer 42
    // Expected result when the key holds the raw bytes "abc".
    std::string whenBytes;
};

// Every row expects empty text for a missing key, a number and bytes, except two: the conversation
// count falls back to "0" in all three cases, and the device token turns the integer 42 into "42".
const TextGetter textGetters[] = {
    {"saveConnectionId", &CustomUserDefaultChat::getsaveConnectionId, "", "", ""},
    {"CustomerEmailPref", &CustomUserDefaultChat::getCustomerEmail, "", "", ""},
    {"CustomerNamePref", &CustomUserDefaultChat::getCustomerName, "", "", ""},
    {"CustomerPhoneNumberPref", &CustomUserDefaultChat::getCustomerPhoneNumber, "", "", ""},
    {"CustomerCnicPref", &CustomUserDefaultChat::getCustomerCnic, "", "", ""},
    {"token", &CustomUserDefaultChat::getToken, "", "", ""},
    {"tokenchat", &CustomUserDefaultChat::getChatToken, "", "", ""},
    {"saveConversationUuID", &CustomUserDefaultChat::getConversationUuID, "", "", ""},
    {"saveChannelID", &CustomUserDefaultChat::getChannelId, "", "", ""},
    {"OrgnizationDisplayName", &CustomUserDefaultChat::getDisplayName, "", "", ""},
    {"organizationName", &CustomUserDefaultChat::getOrganizationName, "", "", ""},
    {"CustomerUidFromServer", &CustomUserDefaultChat::getCustomerUidFromServer, "", "", ""},
    {"ConversationCountFromServer", &CustomUserDefaultChat::getConversationCountFromServer, "0", "0", "0"},
    // The device token uses the store's own text read, which gives a number's decimal text.
    {"fcmToken", &CustomUserDefaultChat::getFcmToken, "", "42", ""},
};

// Each key is stepped through absent, number, bytes and text, each value overwriting the last, so
// every getter is checked against every stored kind; stored text always comes back unchanged.
TEST_F(CustomUserDefaultChatTest, TextGettersReadOnlyTextAndFallBackOtherwise) {
    for (const auto& row : textGetters) {
        SCOPED_TRACE(row.key);
        // Removed first so the missing case holds whatever the key held before.
        defaults().removeObject(row.key);
        EXPECT_EQ((store.*row.get)(), row.whenMissing);
        defaults().set(42, row.key);
        EXPECT_EQ((store.*row.get)(), row.whenNumber);
        defaults().set(bytesOf("abc"), row.key);
        EXPECT_EQ((store.*row.get)(), row.whenBytes);
        defaults().set("stored text", row.key);
        EXPECT_EQ((store.*row.get)(), "stored text");
    }
}

TEST_F(CustomUserDefaultChatTest, IntegerGettersTakeOnlyNumbersThatAreExactly64BitIntegers) {
    struct Stored {
        const char* what;
        std::optional<DefaultsValue> value;
        std::int64_t expected;
    };
    // 9007199254740993 is 2^53 + 1, which no double holds exactly, so reading it back unchanged
    // shows the integer path never goes through a double; 1e19 is whole but above the int64
    // maximum of about 9.22e18, so it must give 0; digits stored as text and Booleans give 0 too.
    const Stored cases[] = {
        {"missing", std::nullopt, 0},
        {"integer", DefaultsValue(std::int64_t{9007199254740993}), 9007199254740993},
        {"largest integer", DefaultsValue(std::numeric_limits<std::int64_t>::max()),
         std::numeric_limits<std::int64_t>::max()},
        {"negative integer", DefaultsValue(std::int64_t{-12}), -12},
        {"whole double", DefaultsValue(7.0), 7},
        {"fractional double", DefaultsValue(7.5), 0},
        {"double beyond 64 bits", DefaultsValue(1e19), 0},
        {"text of digits", DefaultsValue(std::string("7")), 0},
        {"Boolean", DefaultsValue(true), 0},
    };
    // Both getters are wrapped as callables so the same case table runs once per key.
    const std::pair<const char*, std::function<std::int64_t()>> getters[] = {
        {"customerID", [&] { return store.getCustomerID(); }},
        {"LastMessageId", [&] { return store.getLastMessageId(); }},
    };
    for (const auto& [key, get] : getters) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(key) + ": " + c.what);
            // For the "missing" case nullopt is passed in place of a value; the others copy their
            // value in, each overwriting the previous case's.
            defaults().set(c.value ? std::optional<DefaultsValue>(*c.value) : std::nullopt, key);
            EXPECT_EQ(get(), c.expected);
        }
    }
}

// Only stored Booleans count for these flags; text "true" reads as false for all of them, and only
// the resolved flag also accepts a number.
TEST_F(CustomUserDefaultChatTest, BooleanGettersTakeOnlyBooleansExceptTheResolvedFlag) {
    struct Getter {
        const char* key;
        bool (CustomUserDefaultChat::*get)() const;
        bool whenNumberOne; // the resolved flag reads a number other than 0 as true
    };
    const Getter getters[] = {
        {"saveIsResolved", &CustomUserDefaultChat::getIsResolved, true},
        {"NotificationChatBoolean", &CustomUserDefaultChat::getChatNotificationBool, false},
        {"FirstTimeWelcomeMessage", &CustomUserDefaultChat::getFirstTimeWelcomeMessageBool, false},
        {"WelcomeMsgBusinessHour", &CustomUserDefaultChat::getWelcomeMsgBusinessHourFirstTime, false},
        {"NotificationBoolean", &CustomUserDefaultChat::getNotificationBool, false},
    };
    for (const auto& row : getters) {
        SCOPED_TRACE(row.key);
        defaults().removeObject(row.key);
        EXPECT_FALSE((store.*row.get)());
        defaults().set(true, row.key);
        EXPECT_TRUE((store.*row.get)());
        defaults().set(false, row.key);
        EXPECT_FALSE((store.*row.get)());
        defaults().set(1, row.key);
        // The one place the rows differ: the number 1 is true for saveIsResolved and false for the
        // other four.
        EXPECT_EQ((store.*row.get)(), row.whenNumberOne);
        defaults().set("true", row.key);
        EXPECT_FALSE((store.*row.get)());
    }
}

// With nothing written, each getter must give its fallback: the whenMissing column for text, 0 for
// the two integers, false for the flags and no notification record.
TEST_F(CustomUserDefaultChatTest, FreshInstallationGivesEveryDefault) {
    for (const auto& row : textGetters) EXPECT_EQ((store.*row.get)(), row.whenMissing) << row.key;
    EXPECT_EQ(store.getCustomerID(), 0);
    EXPECT_EQ(store.getLastMessageId(), 0);
    EXPECT_FALSE(store.getIsResolved());
    EXPECT_FALSE(store.getNotificationBool());
    EXPECT_EQ(store.getNotificationData(), std::nullopt);
}

// --- setters ---------------------------------------------------------------------------------------

struct SetterCase {
    const char* key;
    std::function<void(CustomUserDefaultChat&)> call;
    // The exact value and kind expected under the key afterwards: an int64 stays an integer, a
    // flag a Boolean, and the record becomes bytes.
    DefaultsValue stored;
    // Whether the first call must raise the backend's flush count by exactly one; rows marked
    // false must leave it unchanged.
    bool flushes;
};

// The flushing rows are the customer id, connection, identity fields, both tokens, conversation,
// channel, organization names, device token and resolved flag; server uid, counters, the other
// flags, last message id and the record are written without a flush.
TEST_F(CustomUserDefaultChatTest, SettersWriteTheirKeyAndFlushWhereTheStoreMustSurviveACrashOnlyWhenItChanges) {
    const SetterCase cases[] = {
        {"customerID", [](auto& s) { s.saveCustomerId(std::int64_t{81}); }, std::int64_t{81}, true},
        {"saveConnectionId", [](auto& s) { s.saveConnectionId("conn-1"); }, std::string("conn-1"), true},
        {"CustomerEmailPref", [](auto& s) { s.saveCustomerEmail("a@example.invalid"); },
         std::string("a@example.invalid"), true},
        {"CustomerCnicPref", [](auto& s) { s.saveCustomerCnic("12345-1234567-1"); },
         std::string("12345-1234567-1"), true},
        {"CustomerPhoneNumberPref", [](auto& s) { s.saveCustomerPhoneNumber("+000111"); }, std::string("+000111"),
         true},
        {"CustomerNamePref", [](auto& s) { s.saveCustomerName("Ayla"); }, std::string("Ayla"), true},
        {"token", [](auto& s) { s.saveToken("host-token"); }, std::string("host-token"), true},
        {"tokenchat", [](auto& s) { s.saveChatToken("chat-token"); }, std::string("chat-token"), true},
        {"saveConversationUuID", [](auto& s) { s.saveConversationUuID("conv"); }, std::string("conv"), true},
        {"saveChannelID", [](auto& s) { s.saveChannelId("channel"); }, std::string("channel"), true},
        {"OrgnizationDisplayName", [](auto& s) { s.saveDisplayName("Org"); }, std::string("Org"), true},
        {"organizationName", [](auto& s) { s.saveOrganizationName("org"); }, std::string("org"), true},
        {"fcmToken", [](auto& s) { s.setFcmToken("device"); }, std::string("device"), true},
        {"saveIsResolved", [](auto& s) { s.saveIsResolved(true); }, true, true},
        {"CustomerUidFromServer", [](auto& s) { s.saveCustomerUidFromServer("uid"); }, std::string("uid"), false},
        {"ConversationCountFromServer", [](auto& s) { s.saveConversationCountFromServer("3"); }, std::string("3"),
         false},
        {"NotificationChatBoolean", [](auto& s) { s.setChatNotificationBool(true); }, true, false},
        {"LastMessageId", [](auto& s) { s.setLastMessageId(std::int64_t{1} << 40); }, std::int64_t{1} << 40, false},
        {"FirstTimeWelcomeMessage", [](auto& s) { s.checkFirstTimeWelcomeMessageBool(true); }, true, false},
        {"WelcomeMsgBusinessHour", [](auto& s) { s.saveWelcomeMsgBusinessHourFirstTime(); }, true, false},
        {"NotificationBoolean", [](auto& s) { s.setNotificationBool(true); }, true, false},
        // The record is kept as its JSON text, absent fields left out.
        {"NotificationData",
         [](auto& s) { s.setNotificationData(NotificationData{.notificationId = "n-1", .recordId = "r-9"}); },
         bytesOf(R"({"notificationId":"n-1","recordId":"r-9"})"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Taken per row, so flushes are counted for this setter alone.
        const int before = backend.synchronizeCount();
        c.call(store);
        // The comparison includes the value's kind, so storing 81 as a double or the record as
        // text would fail here.
        EXPECT_EQ(defaults().object(c.key), std::optional<DefaultsValue>(c.stored));
        EXPECT_EQ(backend.synchronizeCount() - before, c.flushes ? 1 : 0);
        // The same value saved again changes nothing: no flush.
        c.call(store);
        // Compared against the same baseline, so a second flush for an unchanged value would make
        // the difference 2 and fail.
        EXPECT_EQ(backend.synchronizeCount() - before, c.flushes ? 1 : 0);
    }
    // Identity, tokens and device token stay off the console.
    EXPECT_THAT(log.lines(), ::testing::IsEmpty());
}

// Each of these setters, given nullopt, deletes its key rather than storing empty text; "before"
// is planted first so the deletion can be seen.
TEST_F(CustomUserDefaultChatTest, AnAbsentOptionalArgumentRemovesTheKey) {
    const std::pair<const char*, std::function<void(CustomUserDefaultChat&)>> cases[] = {
        {"customerID", [](auto& s) { s.saveCustomerId(std::nullopt); }},
        {"saveConnectionId", [](auto& s) { s.saveConnectionId(std::nullopt); }},
        {"CustomerEmailPref", [](auto& s) { s.saveCustomerEmail(std::nullopt); }},
        {"CustomerCnicPref", [](auto& s) { s.saveCustomerCnic(std::nullopt); }},
        {"CustomerPhoneNumberPref", [](auto& s) { s.saveCustomerPhoneNumber(std::nullopt); }},
        {"CustomerNamePref", [](auto& s) { s.saveCustomerName(std::nullopt); }},
        {"token", [](auto& s) { s.saveToken(std::nullopt); }},
        {"tokenchat", [](auto& s) { s.saveChatToken(std::nullopt); }},
        {"saveConversationUuID", [](auto& s) { s.saveConversationUuID(std::nullopt); }},
        {"saveChannelID", [](auto& s) { s.saveChannelId(std::nullopt); }},
        {"OrgnizationDisplayName", [](auto& s) { s.saveDisplayName(std::nullopt); }},
        {"organizationName", [](auto& s) { s.saveOrganizationName(std::nullopt); }},
    };
    for (const auto& [key, clear] : cases) {
        SCOPED_TRACE(key);
        defaults().set("before", key);
        clear(store);
        EXPECT_FALSE(defaults().object(key).has_value());
    }
    // Once deleted, the connection id reads back as the empty fallback.
    EXPECT_EQ(store.getsaveConnectionId(), "");
}

// --- notification record ---------------------------------------------------------------------------

TEST_F(CustomUserDefaultChatTest, NotificationDataComesBackWithTheSameFieldsPresent) {
    // Records with no fields, all four, one, and a present but empty id: a round trip must keep
    // each field's presence, so an empty notificationId comes back present, not absent.
    const NotificationData records[] = {
        {},
        {.notificationId = "n-1", .notificationCategoryId = "c-2", .recordId = "r-3", .urlImageString = "u"},
        {.notificationCategoryId = "c-2"},
        {.notificationId = "", .urlImageString = "https://example.invalid/i.png"},
    };
    for (const auto& record : records) {
        store.setNotificationData(record);
        EXPECT_EQ(store.getNotificationData(), std::optional<NotificationData>(record));
    }
}

// Stored data that fails to decode gives no record instead of an error: bytes that are not JSON, a
// number where text belongs, a JSON array, and valid JSON stored as text instead of bytes.
TEST_F(CustomUserDefaultChatTest, NotificationDataThatDoesNotDecodeReadsAsNoRecord) {
    const std::pair<const char*, std::optional<DefaultsValue>> cases[] = {
        {"not JSON", bytesOf("\x00\x01plist")},
        {"a field of the wrong kind", bytesOf(R"({"recordId":5})")},
        {"not an object", bytesOf(R"(["n-1"])")},
        {"text instead of bytes", DefaultsValue(std::string(R"({"recordId":"r"})"))},
    };
    for (const auto& [what, value] : cases) {
        SCOPED_TRACE(what);
        defaults().set(value, "NotificationData");
        EXPECT_EQ(store.getNotificationData(), std::nullopt);
    }
    // Keys the record does not know are passed over.
    defaults().set(bytesOf(R"({"recordId":"r","badge":3})"), "NotificationData");
    EXPECT_EQ(store.getNotificationData(), std::optional<NotificationData>(NotificationData{.recordId = "r"}));
}

// --- identifiers -----------------------------------------------------------------------------------

TEST_F(CustomUserDefaultChatTest, GenerateUuIDGivesANewUpperCaseIdentifierEachTime) {
    // Two calls must give two different values, each upper-case hex in 8-4-4-4-12 groups.
    const std::string first = store.generateUuID();
    const std::string second = store.generateUuID();

    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    EXPECT_TRUE(std::regex_match(second, form)) << second;
    EXPECT_NE(first, second);
    // Generating an identifier writes nothing to the defaults.
    EXPECT_TRUE(storedKeys().empty());
}

// A presentation's e-mail against the stored customer's: the same customer whatever the case of the letters and
// the spaces around; anyone else, or no address where there was one, is another. With nothing stored (a first
// presentation, or one after a log-out) there is nobody else, and an empty address stored is nobody: a visitor
// who signs in keeps what they wrote. Letters beyond ASCII are compared as they are:
// folding them could take two people for one.
TEST_F(CustomUserDefaultChatTest, AnotherCustomerIsAnotherAddressWhateverItsCaseAndSurroundingSpaces) {
    const struct {
        std::optional<std::string> stored;
        std::string presented;
        bool another;
    } cases[] = {
        {std::nullopt, "mina@example.test", false},
        {std::nullopt, "", false},
        {"mina@example.test", "mina@example.test", false},
        {"mina@example.test", "  Mina@Example.TEST\t", false},
        {" MINA@example.test\n", "mina@EXAMPLE.test", false},
        {"mina@example.test", "jonas@example.test", true},
        {"mina@example.test", "mina+1@example.test", true},
        {"mina@example.test", "mina@example.test.", true},
        {"mina@example.test", "mina @example.test", true},
        {"mina@example.test", "", true},
        {"mina@example.test", " \t", true},
        {"", "", false},
        {"", "mina@example.test", false},
        {" ", "Mina@example.test", false},
        {"m\xC3\xBCller@example.test", "M\xC3\x9CLLER@example.test", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<none>") + " / " + c.presented);
        // Saving, or clearing with nullopt, before each comparison makes every case independent of
        // the one before.
        store.saveCustomerEmail(c.stored);
        EXPECT_EQ(store.isAnotherCustomer(c.presented), c.another);
    }
}

// --- a full disk -----------------------------------------------------------------------------------

// The signed-in customer's settings in their file, and a disk that fills. A removal that may wait (the caption
// taken at an attachment's Send) leaves the file with every one of the customer's values, so that a kill then
// leaves them signed in where they were; a log-out's or a token's removal takes the file, so that none of it
// stays kept. Whatever waited is kept with the first write that succeeds.
TEST_F(CustomUserDefaultChatTest, OnAFullDiskOnlyALogOutsOrATokensRemovalTakesTheSettingsFile) {
    // Three removals go through the store's setters or log-out; the caption is removed straight
    // from the defaults, as a removal that may wait.
    const struct {
        const char* what;
        std::function<void()> remove;
        bool takesTheFile;
    } cases[] = {
        {"the caption at an attachment's Send",
         [&] { defaults().removeObject(CustomUserDefaultChat::pendingCaptionKey); }, false},
        {"the host's token", [&] { store.saveToken(std::nullopt); }, true},
        {"the chat token (a forced log-out)", [&] { store.saveChatToken(std::nullopt); }, true},
        {"a log-out", [&] { store.emptyUserDefaultsChat(); }, true},
    };
    for (const auto& removal : cases) {
        SCOPED_TRACE(removal.what);
        testing::ScratchDirectory folder;
        // Each case gets its own scratch folder and a file backend over it for the standard
        // defaults, so the store's writes now reach a real file.
        defaults().setBackend(std::make_shared<FileDefaultsBackend>(folder.path()));
        store.saveToken("host-token");
        store.saveChatToken("chat-token");
        store.saveCustomerId(std::int64_t{12});
        store.saveCustomerEmail("mina@example.test");
        store.saveConversationUuID("3c9f6a52-7d1e-4b8a-9e25-6f0b1d4c8a73");
        store.setLastMessageId(5040);
        defaults().set("A caption", CustomUserDefaultChat::pendingCaptionKey);
        // What outlives a log-out is larger than the disk has room for: the emptied file cannot be written either.
        store.setFcmToken(std::string(4096, 'd'));
        // What a process started now (after a kill) would read.
        const auto kept = [&] {
            // Reads the folder through a second UserDefaults over a new backend, so it sees only
            // what reached the file, as a restarted process would.
            return UserDefaults(std::make_shared<FileDefaultsBackend>(folder.path())).dictionaryRepresentation();
        };
        const auto before = kept();
        // Eight keys: both tokens, customer id, e-mail, conversation id, last message id, caption
        // and device token.
        ASSERT_EQ(before.size(), 8u);
        {
            // The size limit holds only inside this block, and the removal runs under it.
            testing::ScopedFileSizeLimit full(64);
            removal.remove();
        }
        // A removal that takes the file leaves nothing to read; the caption's removal leaves the
        // file exactly as before.
        if (removal.takesTheFile) EXPECT_TRUE(kept().empty());
        else EXPECT_EQ(kept(), before);
        // A later write with the limit lifted must bring the file in line with memory, carrying
        // any removal that waited.
        store.setLastMessageId(5041);
        EXPECT_EQ(kept(), defaults().dictionaryRepresentation());
    }
}

// --- log-out ---------------------------------------------------------------------------------------

class CustomUserDefaultChatLogOutTest : public CustomUserDefaultChatTest {
  protected:
    // The chat database's file in the environment's scratch documents folder.
    std::filesystem::path databaseFile() const { return documents / "Kestrune.db"; }
    // Exact match against a whole captured line, not a substring.
    bool printed(const std::string& line) {
        const auto lines = log.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Writes through every setter plus the caption directly: 22 keys from setters and the caption
    // make the 23 checked below.
    void fillEveryKey() {
        store.saveCustomerId(std::int64_t{7});
        store.saveConnectionId("conn");
        store.saveCustomerEmail("a@example.invalid");
        store.saveCustomerName("Ayla");
        store.saveCustomerPhoneNumber("+000111");
        store.saveCustomerCnic("12345");
        store.saveToken("t");
        store.saveChatToken("ct");
        store.saveConversationUuID("conv");
        store.saveChannelId("channel");
        store.saveDisplayName("Org");
        store.saveOrganizationName("org");
        store.setFcmToken("device-token");
        store.saveCustomerUidFromServer("uid");
        store.saveConversationCountFromServer("4");
        store.saveIsResolved(true);
        store.setChatNotificationBool(true);
        store.setLastMessageId(99);
        store.checkFirstTimeWelcomeMessageBool(true);
        store.saveWelcomeMsgBusinessHourFirstTime();
        store.setNotificationBool(true);
        store.setNotificationData(NotificationData{.recordId = "r"});
        // The caption the selected-file preview's Send leaves for the chat screen.
        defaults().set("A caption", CustomUserDefaultChat::pendingCaptionKey);
    }

    // Bound after the base fixture is built, so env already exists when its documents folder is
    // taken.
    const testing::ScratchDirectory& documents = env.documents();
};

// The channel is the host's, as the device token is: a chat opened after the log-out for nobody joins on it.
TEST_F(CustomUserDefaultChatLogOutTest, KeepsOnlyTheDeviceTokenTheResolvedFlagTheChannelAndTheHostsOwnKeys) {
    fillEveryKey();
    ASSERT_EQ(storedKeys().size(), 23u);
    // Set after the count check, as a key the store does not own.
    defaults().set("kept", "hostSetting");

    store.logOutChatUser();

    // Log-out removes every key it owns except these three; the host's key is left alone.
    EXPECT_EQ(storedKeys(),
              (std::set<std::string>{"fcmToken", "saveIsResolved", "saveChannelID", "hostSetting"}));
    EXPECT_EQ(store.getFcmToken(), "device-token");
    EXPECT_EQ(store.getChannelId(), "channel");
    EXPECT_TRUE(store.getIsResolved());
    // With its key gone, the count getter falls back to "0".
    EXPECT_EQ(store.getConversationCountFromServer(), "0");
}

TEST_F(CustomUserDefaultChatLogOutTest, ReplacesTheDatabaseWithAnEmptyOne) {
    // Creates the chat tables so a row can be inserted.
    store.dbChatObj->CreateChatDatabase();
    {
        // Its own scope closes this handle before log-out touches the file.
        Database db(databaseFile().string());
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeUpdate("INSERT INTO CUSTOMERCONVERSATIONS (content) VALUES (?)", {Value("hello")}));
    }
    // Cleared so the checks below see only what log-out printed.
    log.clear();

    store.logOutChatUser();

    ASSERT_TRUE(std::filesystem::exists(databaseFile()));
    Database db(databaseFile().string());
    ASSERT_TRUE(db.open());
    auto rows = db.executeQuery("SELECT COUNT(*) FROM CUSTOMERCONVERSATIONS");
    ASSERT_TRUE(rows);
    ASSERT_TRUE(rows->next());
    // Zero rows with the table still present means the file was replaced by a new, empty database.
    EXPECT_EQ(rows->int32(0), 0);
    // A successful delete prints the database file's path.
    EXPECT_TRUE(printed(databaseFile().string()));
    EXPECT_FALSE(printed("no database to delete"));
}

// With no file to delete, log-out still leaves a database in place and prints no failure.
TEST_F(CustomUserDefaultChatLogOutTest, CreatesTheDatabaseWhenThereIsNone) {
    store.logOutChatUser();

    EXPECT_TRUE(std::filesystem::exists(databaseFile()));
    EXPECT_FALSE(printed("no database to delete"));
}

// Drops to an unprivileged user for one scope, so that a read-only folder refuses even a root test run.
class ScopedUnprivilegedUser {
  public:
    // Acts only when running as root; the group is changed before the user, since once the
    // effective user is 65534 it could no longer set its group.
    ScopedUnprivilegedUser() {
        if (::geteuid() != 0) return;
        previousGroup_ = ::getegid();
        // True only if both changes succeed, and only then does the destructor restore.
        dropped_ = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    }
    // Restores in reverse: the user first, because setting the group back needs root.
    ~ScopedUnprivilegedUser() {
        if (!dropped_) return;
        (void)::seteuid(0);
        (void)::setegid(previousGroup_);
    }
    // Not copyable, so the restore runs once.
    ScopedUnprivilegedUser(const ScopedUnprivilegedUser&) = delete;
    ScopedUnprivilegedUser& operator=(const ScopedUnprivilegedUser&) = delete;

  private:
    gid_t previousGroup_ = 0;
    bool dropped_ = false;
};

TEST_F(CustomUserDefaultChatLogOutTest, AFileThatCannotBeRemovedIsReportedAndLeftInPlace) {
    {
        std::ofstream old(databaseFile());
        old << "old contents";
    }
    ::chmod(databaseFile().c_str(), 0644);
    ::chmod(documents.path().c_str(), 0555);
    {
        // With the folder mode 0555 and the process not root, removing the file inside it fails.
        ScopedUnprivilegedUser unprivileged;
        store.deleteChatDataBase();
    }
    ::chmod(documents.path().c_str(), 0700);

    // The failed removal prints this line.
    EXPECT_TRUE(printed("no database to delete"));
    std::ifstream kept(databaseFile());
    std::string contents;
    std::getline(kept, contents);
    // The file keeps its contents, so nothing was deleted or rewritten.
    EXPECT_EQ(contents, "old contents");
}

} // namespace
} // namespace zorvane
