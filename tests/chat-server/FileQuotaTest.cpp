// Upload quotas: a customer's own, one shared by the tokens bound to no customer, and the store's as a
// whole. Nothing stored is forgotten to make room, so no customer or token can take another's.

#include "FaultyDisk.h"
#include "ServerFixture.h"

#include "ChatState.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/UUID.h"
#include "platform/json/RecordCoder.h"
#include "records/UploadFilesDataModel.h"
#include "records/WebResponnse.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zorvane::chatserver::test {
namespace {

// 80 bytes and 3 files per customer, 40 bytes and 2 files for the unbound tokens together, 150 bytes and
// 6 files in all.
ServerConfig smallQuotas() {
    // Each case below starts from a fresh state with these limits. The store's 150 bytes are less
    // than two full customers' 160, so the store's own quota can be reached before either
    // customer's.
    ServerConfig limits;
    limits.maxStoredFileBytesPerCustomer = 80;
    limits.maxStoredFilesPerCustomer = 3;
    limits.maxStoredFileBytesUnbound = 40;
    limits.maxStoredFilesUnbound = 2;
    limits.maxStoredFileBytes = 150;
    limits.maxStoredFiles = 6;
    return limits;
}

// Two distinct owners for tokens bound to no customer. The cases below show that storeFiles counts
// both against the one shared quota of 40 bytes and 2 files.
const std::string unboundX = ChatState::unboundOwner("x");
const std::string unboundY = ChatState::unboundOwner("y");

// One upload: its owner and the sizes of its files.
struct Upload {
    std::string owner;
    std::vector<std::size_t> sizes;
};

// Builds one file per listed size, each filled with the byte 7, and hands them to storeFiles as a
// single batch under the upload's owner. An empty list sends an empty batch, which the case
// "unbound tokens take no customer's room" uses.
Result<std::vector<StoredFile>> store(ChatState& state, const Upload& upload) {
    std::vector<ChatState::FileToStore> files;
    for (const auto size : upload.sizes) files.push_back({.bytes = std::vector<std::uint8_t>(size, 7)});
    return state.storeFiles(std::move(files), upload.owner);
}

TEST(FileQuotaTest, AnUploadPastAnyQuotaIsRefusedWholeNamingItAndNothingStoredIsForgotten) {
    struct Case {
        const char* name;
        std::vector<Upload> before;
        Upload upload;
        // Empty: stored. Otherwise what the refusal says.
        std::string refusal;
    };
    const std::string customerFull = "The customer's upload quota is full (80 bytes and 3 files)";
    const std::string unboundFull = "The upload quota shared by tokens bound to no customer is full (40 bytes and 2 files)";
    const std::string storeFull = "The file store is full (150 bytes and 6 files)";
    // Worked numbers: 60+30=90 and 1+1+1+1=4 files pass the customer's 80 and 3. 50+31=81 passes
    // it within a single batch. 40+20+20=80 is exactly the quota and is stored. 30+20=50 passes
    // the unbound 40. 80+70+1=151 passes the store's 150. The owner "" stores 100, over a
    // customer's 80, because only the store counts it (40+100=140), and 80+71=151 is refused.
    const Case cases[] = {
        {"a customer's own bytes", {{"a", {60}}}, {"a", {30}}, customerFull},
        {"a customer's own files", {{"a", {1, 1}}, {"a", {1}}}, {"a", {1}}, customerFull},
        {"one batch past the quota by itself", {}, {"a", {50, 31}}, customerFull},
        {"another customer has room of their own", {{"a", {80}}}, {"b", {70}}, ""},
        {"a customer at the quota's edge", {{"a", {40, 20}}}, {"a", {20}}, ""},
        {"unbound tokens share one quota", {{unboundX, {30}}}, {unboundY, {20}}, unboundFull},
        {"and its files", {{unboundX, {1}}, {unboundY, {1}}}, {ChatState::unboundOwner("z"), {1}}, unboundFull},
        {"unbound tokens take no customer's room", {{unboundX, {40}}, {unboundY, {}}}, {"a", {80}}, ""},
        {"the store's bytes", {{"a", {80}}, {"b", {70}}}, {"c", {1}}, storeFull},
        {"the store's files", {{"a", {1, 1, 1}}, {"b", {1, 1, 1}}}, {"c", {1}}, storeFull},
        {"the organisation's files count against the store alone", {{"a", {40}}}, {"", {100}}, ""},
        {"and are held to it", {{"a", {80}}}, {"", {71}}, storeFull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChatState state(ChatSeed::standard(), {}, smallQuotas());
        // Names of every file stored before the upload under test. The check at the end shows that
        // a refusal never removes one of them to make room.
        std::vector<std::string> kept;
        for (const auto& upload : c.before) {
            const auto stored = store(state, upload);
            ASSERT_TRUE(stored.ok()) << stored.error().description();
            for (const auto& file : *stored) kept.push_back(file.storedName);
        }
        // Taken so that a refusal can be shown to add no bytes at all: the whole batch is refused,
        // not just the files past the quota.
        const auto bytesBefore = state.storedFileBytes();
        const auto stored = store(state, c.upload);
        if (c.refusal.empty()) {
            ASSERT_TRUE(stored.ok()) << stored.error().description();
            EXPECT_EQ(stored->size(), c.upload.sizes.size());
            for (const auto& file : *stored) EXPECT_TRUE(state.file(file.storedName));
        } else {
            ASSERT_FALSE(stored.ok());
            // Quota refusals have kind io, while the failed disk write in the later test has kind
            // database.
            EXPECT_EQ(stored.error().kind, ErrorKind::io);
            // Only the prefix is compared, so the description may go on past the quota text.
            EXPECT_EQ(stored.error().description().substr(0, c.refusal.size()), c.refusal);
            EXPECT_EQ(state.storedFileBytes(), bytesBefore);
            EXPECT_EQ(state.sizes().files, kept.size());
        }
        for (const auto& name : kept) EXPECT_TRUE(state.file(name)) << name;
    }
}

TEST(FileQuotaTest, WithTheDefaultsNoTokenBlocksTheUploadsOfEightyCustomers) {
    ChatState state;
    // Only used to read the default per-customer file limit, so the test does not hard-code it.
    const auto defaults = ServerConfig{};
    // A fresh token's thousands of tiny files, and four fresh tokens' 16 MiB each: the unbound tokens'
    // quota takes the first of the large ones and refuses the rest.
    EXPECT_FALSE(store(state, {ChatState::unboundOwner("tiny"), std::vector<std::size_t>(4096, 1)}).ok());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // 16u << 20 is 16 MiB. Only the first such token (i == 0) gets its file stored.
        const auto stored = store(state, {ChatState::unboundOwner("big" + std::to_string(i)), {16u << 20}});
        EXPECT_EQ(stored.ok(), i == 0);
    }
    // Eighty customers' megabyte each is stored, and so is a customer's last file up to the quota.
    for (int i = 0; i < 80; ++i) {
        SCOPED_TRACE(i);
        // 1u << 20 is 1 MiB per customer.
        ASSERT_TRUE(store(state, {"customer" + std::to_string(i) + "@example.test", {1u << 20}}).ok());
    }
    // One less than the file limit, because customer0 already holds its 1 MiB file. The next
    // single file at 120 is then one past the limit.
    const std::vector<std::size_t> ownFiles(defaults.maxStoredFilesPerCustomer - 1, 1);
    ASSERT_TRUE(store(state, {"customer0@example.test", ownFiles}).ok());
    EXPECT_FALSE(store(state, {"customer0@example.test", {1}}).ok());
    // customer1 is unaffected by customer0 being full, since quotas are per customer.
    EXPECT_TRUE(store(state, {"customer1@example.test", {1}}).ok());
    // 16 MiB from the one large unbound upload, plus 80 MiB, plus the tiny files and customer1's
    // extra byte. The refused batches add nothing.
    EXPECT_EQ(state.storedFileBytes(), (16u << 20) + 80 * (1u << 20) + ownFiles.size() + 1);
}

TEST(FileQuotaTest, QuotasAreCountedFromWhatAStateOpenedAgainKeeps) {
    // A random folder name keeps runs from sharing a store.
    const auto folder = std::filesystem::temp_directory_path() / ("zorvane-file-quota-" + UUID::random().uuidString());
    std::string first;
    {
        ChatState state(ChatSeed::standard(), {}, smallQuotas());
        ASSERT_TRUE(state.openStore(folder).ok());
        const auto stored = store(state, {"a", {70}});
        ASSERT_TRUE(stored.ok());
        first = stored->front().storedName;
        ASSERT_TRUE(store(state, {unboundX, {40}}).ok());
    }
    ChatState again(ChatSeed::standard(), {}, smallQuotas());
    ASSERT_TRUE(again.openStore(folder).ok());
    // Customer a already has 70 bytes, and 70+11=81 is over 80.
    EXPECT_FALSE(store(again, {"a", {11}}).ok());
    // The unbound quota is full from unboundX's 40, even for another unbound token.
    EXPECT_FALSE(store(again, {unboundY, {1}}).ok());
    // 70+40+40 makes the store exactly 150.
    EXPECT_TRUE(store(again, {"b", {40}}).ok());
    EXPECT_FALSE(store(again, {"b", {1}}).ok()); // the store: 70 + 40 + 40 of 150
    EXPECT_TRUE(again.file(first));
    std::filesystem::remove_all(folder);
}

TEST(FileQuotaTest, AStateOpenedAgainCountsFilesUnderTheOwnersKeyAsItFoldsNow) {
    const auto folder = std::filesystem::temp_directory_path() / ("zorvane-file-quota-" + UUID::random().uuidString());
    {
        ChatState state(ChatSeed::standard(), {}, smallQuotas());
        ASSERT_TRUE(state.openStore(folder).ok());
        // The key an older server made of "MÜLLER@x.test": only its ASCII letters in lower case.
        ASSERT_TRUE(store(state, {"m\u00dcller@x.test", {70}}).ok());
        ASSERT_TRUE(store(state, {unboundX, {40}}).ok());
    }
    ChatState again(ChatSeed::standard(), {}, smallQuotas());
    ASSERT_TRUE(again.openStore(folder).ok());
    // The reopened state must count the earlier 70 bytes under the key customerKey gives now for
    // this address. Otherwise the refusal at 158 would not happen.
    const auto key = ChatState::customerKey("MÜLLER@x.test");
    EXPECT_FALSE(store(again, {key, {11}}).ok());
    // 70+10=80 is exactly the quota.
    EXPECT_TRUE(store(again, {key, {10}}).ok());
    // The unbound tokens' owner keeps its mark: their shared quota is still full, and no customer's is taken.
    EXPECT_FALSE(store(again, {unboundY, {1}}).ok());
    // The owner "token:x" is counted as a customer with a quota of its own: its 30 bytes go in
    // while the shared unbound quota stays full.
    EXPECT_TRUE(store(again, {"token:x", {30}}).ok());
    std::filesystem::remove_all(folder);
}

TEST(FileQuotaTest, AnUploadTheDiskRefusedTakesNoQuotaAndTheKeptOnesStillCount) {
    const auto folder = std::filesystem::temp_directory_path() / ("zorvane-file-quota-" + UUID::random().uuidString());
    // Watching starts before openStore so that the folder's writes can be made to fail.
    FaultyDisk::watch(folder);
    {
        ChatState state(ChatSeed::standard(), {}, smallQuotas());
        ASSERT_TRUE(state.openStore(folder).ok());
        ASSERT_TRUE(store(state, {"a", {70}}).ok());
        ::testing::internal::CaptureStderr();
        // Failing writes is switched off again right after the one store call and before any
        // assertion, so the stores that follow can succeed.
        FaultyDisk::failWrites(true);
        const auto refused = store(state, {"a", {10}});
        FaultyDisk::failWrites(false);
        ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().kind, ErrorKind::database);
        // Still 70: the failed upload reserved no quota.
        EXPECT_EQ(state.storedFileBytes(), 70u);
        EXPECT_TRUE(store(state, {"a", {10}}).ok());
        // 70+10 reached the 80 quota, so one more byte is refused. The kept 70 still counts.
        EXPECT_FALSE(store(state, {"a", {1}}).ok());
        EXPECT_EQ(state.storedFileBytes(), 80u);
    }
    // Healing happens after the state is gone and before the folder is removed.
    FaultyDisk::heal();
    std::filesystem::remove_all(folder);
}

class FileQuotaRestTest : public ServerFixture {
  protected:
    void SetUp() override { startServer(smallQuotas()); }

    // A token bound at once to the customer with this address.
    std::string tokenFor(std::string_view email) {
        // Returns an empty string when there is no reply, the body does not decode, or the result
        // is missing.
        TestHttpClient client(port);
        const auto reply = client.get("/api/ChatHub/GetAccessToken?ChannelId=" + queryValue(defaultChannel) +
                                      "&Email=" + queryValue(email));
        const auto decoded = json::decode<WebResponnse>(reply ? reply->body : "");
        return decoded && decoded->result ? *decoded->result : std::string();
    }

    // The status and message of an upload of `bytes` bytes with `bearer`.
    std::pair<int, std::string> upload(std::string_view bearer, std::size_t bytes) {
        const std::vector<UploadFilesDataModel> items = {{.file = Base64::encode(std::string(bytes, 'z'))}};
        TestHttpClient client(port);
        const auto reply = client.post("/api/Chat/UploadFilesNew", *json::encode(items), bearer);
        // Status 0 stands for no reply at all.
        if (!reply) return {0, {}};
        const auto decoded = json::decode<MultiFilesResponseModel>(reply->body);
        EXPECT_TRUE(decoded.ok());
        // A non-200 reply must decode with isSuccess false. If it fails to decode, the true
        // default makes this check fail.
        if (reply->status != 200) EXPECT_EQ(decoded ? decoded->isSuccess : true, false);
        return {reply->status, decoded ? decoded->message.value_or("") : std::string()};
    }
};

TEST_F(FileQuotaRestTest, AnUploadPastAQuotaGets507NamingItAndTheOtherCustomersStillUpload) {
    const auto alice = tokenFor("alice@example.test");
    const auto aliceAgain = tokenFor("ALICE@example.test");
    const auto fresh = token();
    const auto otherFresh = token();
    const auto bob = tokenFor("bob@example.test");
    const auto carol = tokenFor("carol@example.test");
    struct Step {
        std::string_view bearer;
        std::size_t bytes;
        int status;
        std::string_view named;
    };
    // Alice's two tokens share one quota: 60+30=90 is refused and 60+20=80 is stored. The fresh
    // token's 40 fills the unbound quota. Bob's 30 brings the store to 80+40+30=150, so Carol's
    // single byte is refused.
    const Step steps[] = {
        {alice, 60, 200, ""},
        {aliceAgain, 30, 507, "The customer's upload quota is full"}, // every token of the customer counts
        {aliceAgain, 20, 200, ""},
        {fresh, 40, 200, ""},
        {otherFresh, 1, 507, "The upload quota shared by tokens bound to no customer is full"},
        {bob, 30, 200, ""},
        {carol, 1, 507, "The file store is full"},
    };
    for (const auto& step : steps) {
        // The index of the step, for the trace.
        SCOPED_TRACE(std::to_string(&step - steps));
        const auto [status, message] = upload(step.bearer, step.bytes);
        EXPECT_EQ(status, step.status);
        if (!step.named.empty()) EXPECT_EQ(message.substr(0, step.named.size()), step.named);
    }
    // Four of the seven uploads were accepted, one file each.
    EXPECT_EQ(server->state().sizes().files, 4u);
}

} // namespace
} // namespace zorvane::chatserver::test
