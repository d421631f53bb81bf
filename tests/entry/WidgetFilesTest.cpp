#include "entry/WidgetFiles.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/StoreHandover.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/URL.h"
#include "store/DatabaseChat.h"
#include "store/Singleton.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScratchDirectory.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zorvane {
namespace {

namespace fs = std::filesystem;

class WidgetFilesTest : public ::testing::Test {
  protected:
    void write(const fs::path& path, const std::string& text = "x") {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testing::TestEnvironment env;
    const fs::path documents = env.documents().path();
    // Where the widget keeps the copies of whoever it is for now (a visitor here).
    const fs::path outgoing = *ownWidgetFolder(FileManager::defaultManager(), outgoingFolderName);
};

TEST_F(WidgetFilesTest, LogOutRemovesTheWidgetsFoldersAndNothingElse) {
    const std::vector<fs::path> widgets = {documents / "ChatFiles" / "id7-invoice.pdf",
                                           documents / "Recordings" / "recording_20261212_101010.m4a",
                                           documents / "Previews" / "nested" / "page.pdf",
                                           documents / "Outgoing" / "0b7d3c2e-5a14" / "contract.pdf",
                                           documents / "Caches" / "Pictures" / std::string(64, 'a')};
    // The host's own files, some with names close to the widget's.
    const std::vector<fs::path> hosts = {documents / "notes.txt", documents / "ChatFilesBackup" / "a.pdf",
                                         documents / "Recordings.txt", documents / "photos" / "ChatFiles" / "b.png",
                                         documents / "sample.pdf"};
    for (const auto& path : widgets) write(path);
    for (const auto& path : hosts) write(path);
    // A widget folder that is only a link to a folder of the host's: the link goes, the host's folder stays.
    testing::ScratchDirectory elsewhere;
    write(elsewhere / "kept.txt");
    fs::remove_all(documents / "Recordings");
    fs::create_directory_symlink(elsewhere.path(), documents / "Recordings");

    CustomUserDefaultChat::sheard().logOutChatUser();

    for (const std::string name : {"ChatFiles", "Recordings", "Previews", "Outgoing", "Caches"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(documents / name))) << name;
    for (const auto& path : hosts) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::exists(elsewhere / "kept.txt"));
    EXPECT_TRUE(fs::exists(documents / std::string(FileManager::storeFileName)));
}

// Whose a file is is told by the folder it lies in. A change of owner keeps the new owner's folders and
// removes everything else in the widget's folders: another customer's, a visitor's, what an earlier version
// kept with no owner's folder (and its list of what a log-out left); a link where a folder goes is never
// followed. A customer who takes a visitor's store takes the visitor's files, and finds them where the
// visitor's rows name them, beside the customer's own where they have a folder already.
TEST_F(WidgetFilesTest, AChangeOfOwnerKeepsOnlyTheNewOwnersFiles) {
    const std::string customer = CustomUserDefaultChat::addressDigest("omar@example.test");
    const std::string another = CustomUserDefaultChat::addressDigest("mina@example.test");
    struct Case {
        const char* what;
        bool takeVisitors;
        bool customerHasFiles;
        bool visitorsStay;
    };
    const Case cases[] = {
        {"another's store", false, false, false},
        {"a visitor's store taken", true, false, true},
        {"a visitor's store taken by a customer with files", true, true, true},
    };
    testing::ScratchDirectory elsewhere;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path visitors = documents / "Recordings" / "visitor" / "recording_1.m4a";
        const fs::path own = documents / "Recordings" / customer / "recording_0.m4a";
        const std::vector<fs::path> others = {documents / "ChatFiles" / another / "id7-a.pdf",
                                              documents / "Outgoing" / another / "0b7d" / "b.pdf",
                                              documents / "ChatFiles" / "id8-older.pdf",
                                              documents / "Outgoing" / "0b7e" / "older.pdf",
                                              documents / "Caches" / "Pictures" / std::string(64, 'c')};
        write(visitors, "the visitor's");
        if (c.customerHasFiles) write(own, "the customer's");
        for (const auto& path : others)
            write(path);
        write(documents / "Kestrune.db-leftover", "0 0 0 0 1 x\n");
        write(elsewhere / another / "kept.txt");
        fs::create_directory_symlink(elsewhere.path(), documents / "Previews");
        write(documents / "notes.txt");

        EXPECT_TRUE(removeOtherOwnersFiles(FileManager::defaultManager(), customer, c.takeVisitors));

        for (const auto& path : others)
            EXPECT_FALSE(fs::exists(path)) << path;
        EXPECT_FALSE(fs::exists(documents / "Kestrune.db-leftover"));
        EXPECT_TRUE(fs::exists(elsewhere / another / "kept.txt")) << "removed through a link";
        EXPECT_TRUE(fs::exists(documents / "notes.txt"));
        EXPECT_FALSE(fs::exists(visitors));
        EXPECT_EQ(fs::exists(own), c.customerHasFiles);
        const auto taken = documents / "Recordings" / customer / "recording_1.m4a";
        EXPECT_EQ(fs::exists(taken), c.visitorsStay);
        // The visitor's row names the recording where it was.
        CustomUserDefaultChat::sheard().saveCustomerEmail("omar@example.test");
        const auto found = widgetRecording(URL::fileURL(visitors.string()));
        EXPECT_EQ(found.has_value(), c.visitorsStay);
        if (found) {
            EXPECT_EQ(fs::path(found->path()), taken);
        }
        CustomUserDefaultChat::sheard().saveCustomerEmail(std::nullopt);
        for (const auto name : widgetFolderNames)
            fs::remove_all(documents / std::string(name));
    }
}

// A customer's store taken from a visitor is marked so before the visitor's files move: until the move is
// done, what is left in the visitor's folders is the customer's. The customer presented takes it; anyone
// else, a visitor among them, finds none of it kept for them.
TEST_F(WidgetFilesTest, WhatAVisitorLeftUnderAMarkThatSaysACustomerTookItIsThatCustomers) {
    const std::string customer = CustomUserDefaultChat::addressDigest("omar@example.test");
    const std::string another = CustomUserDefaultChat::addressDigest("mina@example.test");
    const auto& files = FileManager::defaultManager();
    for (const auto& next : {customer, std::string(), another}) {
        SCOPED_TRACE(next.empty() ? "a visitor next" : next == customer ? "the customer next" : "another next");
        ASSERT_TRUE(markStoreFor(files, {}));
        ASSERT_TRUE(markStoreTakenFromVisitor(files, customer));
        const auto mark = readStoreMark(files);
        EXPECT_EQ(mark.kind, StoreMark::Kind::customer);
        EXPECT_EQ(mark.digest, customer);
        EXPECT_TRUE(mark.visitorsFilesTaken);
        const fs::path recording = documents / "Recordings" / "visitor" / "recording_1.m4a";
        const fs::path copy = documents / "Outgoing" / "visitor" / "0b7d" / "contract.pdf";
        write(recording);
        write(copy);

        EXPECT_TRUE(removeOtherOwnersFiles(files, next, next == customer));

        EXPECT_FALSE(fs::exists(recording));
        EXPECT_FALSE(fs::exists(copy));
        EXPECT_EQ(fs::exists(documents / "Recordings" / customer / "recording_1.m4a"), next == customer);
        EXPECT_EQ(fs::exists(documents / "Outgoing" / customer / "0b7d" / "contract.pdf"), next == customer);
        EXPECT_FALSE(fs::exists(documents / "Recordings" / "visitor")) << "kept for a visitor";
        ASSERT_TRUE(markStoreFor(files, next));
        EXPECT_FALSE(readStoreMark(files).visitorsFilesTaken);
        for (const auto name : widgetFolderNames)
            fs::remove_all(documents / std::string(name));
        ASSERT_TRUE(removeStoreMarks(files));
    }
}

// A visitor's folder that the disk will not rename into the customer's is not another's: it stays, whole, for
// the next try, which moves it once the disk allows.
TEST_F(WidgetFilesTest, AVisitorsFolderTheDiskWillNotRenameStaysForTheNextTry) {
    const std::string customer = CustomUserDefaultChat::addressDigest("omar@example.test");
    const auto& files = FileManager::defaultManager();
    const fs::path recording = documents / "Recordings" / "visitor" / "recording_1.m4a";
    const fs::path copy = documents / "Outgoing" / "visitor" / "0b7d" / "contract.pdf";
    write(recording);
    write(copy);
    ASSERT_TRUE(markStoreTakenFromVisitor(files, customer));
    {
        testing::ReadOnlyFolder refusing(documents / "Recordings", testing::ReadOnlyFolder::Alone{});
        ASSERT_TRUE(refusing.made());
        EXPECT_FALSE(removeOtherOwnersFiles(files, customer, true));
        EXPECT_TRUE(fs::exists(recording)) << "removed as another's";
    }
    EXPECT_TRUE(fs::exists(documents / "Outgoing" / customer / "0b7d" / "contract.pdf"));
    EXPECT_TRUE(removeOtherOwnersFiles(files, customer, true));
    EXPECT_TRUE(fs::exists(documents / "Recordings" / customer / "recording_1.m4a"));
    EXPECT_FALSE(fs::exists(documents / "Recordings" / "visitor"));
}

// Whose the store is has one answer, read alike by the next start, the folders and the sending queue: the mark's,
// except that settings naming a customer beside a visitor's mark (a sign-in whose rename the disk refused, or a
// kill before it) make the visitor's store that customer's, files and all, while a noted log-out withdraws them.
TEST_F(WidgetFilesTest, WhoseTheStoreIsIsOneAnswerWhateverTheSignInLeft) {
    const std::string email = "omar@example.test";
    const auto customer = CustomUserDefaultChat::addressDigest(email);
    const auto another = CustomUserDefaultChat::addressDigest("mina@example.test");
    const auto& files = FileManager::defaultManager();
    auto& settings = CustomUserDefaultChat::sheard();
    enum class Mark { visitor, customer, another, takenByCustomer };
    struct Case {
        const char* name;
        Mark mark;
        bool settingsNameCustomer;
        bool loggedOut;
        StoreMark::Kind kind;
        std::string digest;
        bool visitorsFiles;
    };
    const Case cases[] = {
        {"a visitor's, nobody signed in", Mark::visitor, false, false, StoreMark::Kind::visitor, "", false},
        {"a visitor's, the settings took the customer", Mark::visitor, true, false, StoreMark::Kind::customer,
         customer, true},
        {"a visitor's, the customer logged out since", Mark::visitor, true, true, StoreMark::Kind::visitor, "", false},
        {"taken by the customer", Mark::takenByCustomer, false, false, StoreMark::Kind::customer, customer, true},
        {"another customer's", Mark::another, true, false, StoreMark::Kind::customer, another, false},
        {"the customer's", Mark::customer, true, false, StoreMark::Kind::customer, customer, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(removeStoreMarks(files));
        if (c.mark == Mark::takenByCustomer) ASSERT_TRUE(markStoreTakenFromVisitor(files, customer));
        else ASSERT_TRUE(markStoreFor(files, c.mark == Mark::visitor    ? std::string()
                                             : c.mark == Mark::customer ? customer
                                                                        : another));
        settings.saveCustomerEmail(c.settingsNameCustomer ? std::optional(email) : std::nullopt);
        if (c.loggedOut) ASSERT_TRUE(noteLoggedOut(files, customer));

        const auto whose = whoseStoreIs(files);
        EXPECT_EQ(whose.kind, c.kind);
        EXPECT_EQ(whose.digest, c.digest);
        EXPECT_EQ(whose.visitorsFilesTaken, c.visitorsFiles);
        // The queue sends a visitor's work only for the store's owner, or for whoever is presented where the store
        // is anyone's.
        const bool anyones = c.kind == StoreMark::Kind::visitor;
        EXPECT_EQ(visitorsWorkIsFor(files, customer), anyones || c.digest == customer);
        EXPECT_EQ(visitorsWorkIsFor(files, another), anyones || c.digest == another);
        EXPECT_EQ(visitorsWorkIsFor(files, ""), anyones);
        ASSERT_TRUE(removeLoggedOutNote(files, customer));
    }
    settings.saveCustomerEmail(std::nullopt);
}

// A customer who made files of their own while their taking of a visitor's store waited (a recording, a pick, a
// picture) keeps them, and gets the visitor's beside them: entry by entry, never over one of theirs; a copy of
// the same bytes under the same name goes, and what the disk will not move stays where it is for the next try.
// A recording of the same name and other bytes is another recording: both are kept.
TEST_F(WidgetFilesTest, AVisitorsFilesMoveIntoTheCustomersOwnEntryByEntry) {
    const std::string customer = CustomUserDefaultChat::addressDigest("omar@example.test");
    const auto& files = FileManager::defaultManager();
    const auto visitors = [&](std::string_view folder) { return documents / std::string(folder) / "visitor"; };
    const auto customers = [&](std::string_view folder) { return documents / std::string(folder) / customer; };
    write(visitors("Recordings") / "recording_1.m4a", "the visitor's voice");
    write(visitors("Outgoing") / "0b7d" / "contract.pdf", "the visitor's document");
    write(visitors("Caches") / "pictures" / "a1", "the same picture");
    write(customers("Recordings") / "recording_2.m4a", "the customer's voice");
    write(customers("Outgoing") / "9c2e" / "invoice.pdf", "the customer's document");
    write(customers("Caches") / "pictures" / "a1", "the same picture");
    ASSERT_TRUE(markStoreTakenFromVisitor(files, customer));
    {
        testing::ReadOnlyFolder refusing(visitors("Recordings"), testing::ReadOnlyFolder::Alone{});
        ASSERT_TRUE(refusing.made());
        EXPECT_FALSE(removeOtherOwnersFiles(files, customer, true));
        EXPECT_TRUE(fs::exists(visitors("Recordings") / "recording_1.m4a")) << "removed as another's";
    }
    EXPECT_TRUE(fs::exists(customers("Outgoing") / "0b7d" / "contract.pdf"));
    EXPECT_FALSE(fs::exists(visitors("Caches"))) << "the copy of a picture the customer holds stayed";
    // Under the same name, other bytes: neither is lost, and the customer's stays theirs.
    write(visitors("Recordings") / "recording_2.m4a", "the visitor's other voice");
    EXPECT_TRUE(removeOtherOwnersFiles(files, customer, true));
    EXPECT_EQ(contents(customers("Recordings") / "recording_2.m4a"), "the customer's voice");
    EXPECT_EQ(contents(customers("Recordings") / "recording_2_2.m4a"), "the visitor's other voice");
    for (const auto name : widgetFolderNames) EXPECT_FALSE(fs::exists(visitors(name))) << name;
    for (const auto& kept : {customers("Recordings") / "recording_1.m4a", customers("Recordings") / "recording_2.m4a",
                             customers("Outgoing") / "0b7d" / "contract.pdf",
                             customers("Outgoing") / "9c2e" / "invoice.pdf", customers("Caches") / "pictures" / "a1"})
        EXPECT_TRUE(fs::exists(kept)) << kept;
}

// Two entries of one name and other bytes, the visitor's and the customer's, are two items, and no later try would
// change that: a change of owner finishes whatever the folders hold. Of copies that can be made again the
// customer's stays and the visitor's goes; of originals (a recording, a picked document's kept copy) both stay,
// the visitor's under a free name, and the visitor's row names its own file, not the customer's.
TEST_F(WidgetFilesTest, AChangeOfOwnerFinishesWhateverTwoSameNamedEntriesHold) {
    const std::string email = "omar@example.test";
    const std::string customer = CustomUserDefaultChat::addressDigest(email);
    const auto& files = FileManager::defaultManager();
    auto& settings = CustomUserDefaultChat::sheard();
    const auto store = Singleton::sharedInstance().myLocalChatDB;
    struct Case {
        std::string_view folder;
        fs::path entry;
        bool original;
    };
    const Case cases[] = {
        {previewsFolderName, "sample.pdf", false},
        {cachesFolderName, fs::path("Pictures") / std::string(64, 'c'), false},
        {voiceMessagesFolderName, "id7-voice.m4a", false},
        {downloadsFolderName, "id8-invoice.pdf", false},
        {transfersFolderName, "download-1.part", false},
        {recordingsFolderName, "recording_20240315_142507.m4a", true},
        {outgoingFolderName, fs::path("0b7d3c2e-5a14") / "contract.pdf", true},
    };
    ASSERT_EQ(std::size(cases), widgetFolderNames.size()) << "a folder of the widget's is left out";
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder));
        const auto visitors = documents / std::string(c.folder) / "visitor" / c.entry;
        const auto customers = documents / std::string(c.folder) / customer / c.entry;
        write(visitors, "the visitor's");
        write(customers, "the customer's");
        settings.saveCustomerEmail(std::nullopt);
        ASSERT_TRUE(markStoreFor(files, {}));
        store->CreateChatDatabase();
        // The visitor's row, naming their file where it lies.
        const auto tempChatId = "T" + std::to_string(++number);
        ConversationsByUUID row{.tempChatId = tempChatId, .content = c.entry.filename().string(),
                                .type = "file", .conversationUid = "CONV", .isFromWidget = true};
        row.files = std::vector<FileDataModel>{{.url = SharedText(URL::fileURL(visitors.string()).absoluteString()),
                                                .documentName = c.entry.filename().string()}};
        store->saveChatIntoData(false, 1, row);
        settings.saveCustomerEmail(email);

        EXPECT_TRUE(handStoreOver(customer, false)) << "the change waits";
        EXPECT_FALSE(storeHandoverPending());
        abandonStoreHandover();

        EXPECT_FALSE(fs::exists(documents / std::string(c.folder) / "visitor"));
        EXPECT_EQ(contents(customers), "the customer's");
        std::vector<fs::path> visitorsNow;
        for (const auto& entry : fs::recursive_directory_iterator(documents / std::string(c.folder)))
            if (entry.is_regular_file() && contents(entry.path()) == "the visitor's") visitorsNow.push_back(entry.path());
        EXPECT_EQ(visitorsNow.size(), c.original ? 1u : 0u);
        if (c.original && visitorsNow.size() == 1) {
            const auto rows = store->getAllConversation("CONV");
            const auto stored = std::find_if(rows.begin(), rows.end(),
                                             [&](const auto& r) { return r.tempChatId == tempChatId; });
            ASSERT_NE(stored, rows.end());
            ASSERT_TRUE(stored->files && !stored->files->empty());
            const auto url = URL::make(stored->files->front().url.value_or(SharedText()).str());
            ASSERT_TRUE(url);
            const auto found = c.folder == recordingsFolderName ? widgetRecording(*url) : widgetOutgoingCopy(*url);
            ASSERT_TRUE(found) << "the row names no file of the customer's";
            EXPECT_EQ(fs::path(found->path()), visitorsNow.front()) << "the row names another's file";
        }
        fs::remove_all(documents / std::string(c.folder));
    }
    settings.saveCustomerEmail(std::nullopt);
}

// Settings that name a customer whose log-out is noted beside the store are no longer theirs: the files the
// widget reads and writes are nobody's but a visitor's, never what the disk kept of the customer who left.
TEST_F(WidgetFilesTest, SettingsNamingACustomerWhoLoggedOutOwnNoneOfTheirFiles) {
    const std::string email = "omar@example.test";
    const std::string customer = CustomUserDefaultChat::addressDigest(email);
    const auto& files = FileManager::defaultManager();
    const fs::path kept = documents / "Recordings" / customer / "recording_1.m4a";
    write(kept, "what the log-out could not remove");
    CustomUserDefaultChat::sheard().saveCustomerEmail(email);
    ASSERT_EQ(*ownWidgetFolder(files, recordingsFolderName), documents / "Recordings" / customer);
    ASSERT_TRUE(widgetRecording(URL::fileURL(kept.string())));

    ASSERT_TRUE(noteLoggedOut(files, customer));
    EXPECT_EQ(*ownWidgetFolder(files, recordingsFolderName), documents / "Recordings" / "visitor");
    EXPECT_FALSE(widgetRecording(URL::fileURL(kept.string()))) << "the recording of the customer who left";

    // Presented again, the customer's files are theirs once more.
    ASSERT_TRUE(removeLoggedOutNote(files, customer));
    EXPECT_TRUE(widgetRecording(URL::fileURL(kept.string())));
    CustomUserDefaultChat::sheard().saveCustomerEmail(std::nullopt);
}

// Files an earlier version kept directly in the widget's folders were the store's owner's: where that owner
// keeps the store they move into their folder, and what a row names of them is found there; for anyone else
// they go.
TEST_F(WidgetFilesTest, AnEarlierVersionsFilesStayTheirOwnersAcrossTheUpgrade) {
    const std::string customer = CustomUserDefaultChat::addressDigest("omar@example.test");
    const std::string another = CustomUserDefaultChat::addressDigest("mina@example.test");
    const auto& files = FileManager::defaultManager();
    for (const bool sameOwner : {true, false}) {
        SCOPED_TRACE(sameOwner ? "the same owner" : "another owner");
        ASSERT_TRUE(markStoreFor(files, customer));
        const fs::path recording = documents / "Recordings" / "recording_9.m4a";
        const fs::path copy = documents / "Outgoing" / "0b7f" / "contract.pdf";
        write(recording, "an earlier recording");
        write(copy, "an earlier copy");

        EXPECT_TRUE(removeOtherOwnersFiles(files, sameOwner ? customer : another, false));

        EXPECT_FALSE(fs::exists(recording));
        EXPECT_FALSE(fs::exists(copy));
        const auto owner = sameOwner ? customer : another;
        EXPECT_EQ(fs::exists(documents / "Recordings" / owner / "recording_9.m4a"), sameOwner);
        EXPECT_EQ(fs::exists(documents / "Outgoing" / owner / "0b7f" / "contract.pdf"), sameOwner);
        CustomUserDefaultChat::sheard().saveCustomerEmail(sameOwner ? "omar@example.test" : "mina@example.test");
        const auto found = widgetRecording(URL::fileURL(recording.string()));
        EXPECT_EQ(found.has_value(), sameOwner) << "the row's recording";
        CustomUserDefaultChat::sheard().saveCustomerEmail(std::nullopt);
        for (const auto name : widgetFolderNames)
            fs::remove_all(documents / std::string(name));
        ASSERT_TRUE(removeStoreMarks(files));
    }
}

TEST_F(WidgetFilesTest, AKeptCopyOfAPickedFileIsReadOnlyFromTheOutgoingFolderAndGoesWithItsMessage) {
    testing::ScratchDirectory picker;
    const auto picked = fs::path(picker.file("my contract.pdf"));
    write(picked, "%PDF-1.4 signed");
    const auto kept = keepOutgoingCopy(URL::fileURL(picked.string()), "0b7d3c2e-5a14");
    ASSERT_TRUE(kept);
    EXPECT_EQ(fs::path(kept->path()),
              documents / "Outgoing" / "visitor" / "0b7d3c2e-5a14" / "my contract.pdf");
    std::ifstream in(kept->path());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "%PDF-1.4 signed");
    EXPECT_TRUE(widgetOutgoingCopy(*kept));

    // No copy for an id that is no plain name, or of a file that is not there.
    EXPECT_FALSE(keepOutgoingCopy(URL::fileURL(picked.string()), "../Recordings"));
    EXPECT_FALSE(keepOutgoingCopy(URL::fileURL(picker.file("gone.pdf")), "0b7d3c2e-5a15"));
    // Any other file a stored address might name is never taken for a kept copy: one of an earlier version's
    // layout (no owner's folder) or of another customer's folder among them.
    const auto anothers = documents / "Outgoing" / std::string(64, 'b') / "0b7d3c2e-5a16" / "theirs.pdf";
    write(outgoing / "loose.pdf");
    write(documents / "Outgoing" / "0b7d3c2e-5a17" / "older.pdf");
    write(documents / "Recordings" / "visitor" / "x" / "y.pdf");
    write(anothers);
    for (const auto& other :
         {picked, outgoing / "loose.pdf", documents / "Outgoing" / "0b7d3c2e-5a17" / "older.pdf",
          documents / "Recordings" / "visitor" / "x" / "y.pdf", anothers,
          outgoing / "0b7d3c2e-5a14" / ".." / ".." / "notes.txt"})
        EXPECT_FALSE(widgetOutgoingCopy(URL::fileURL(other.string()))) << other;

    removeOutgoingCopy("0b7d3c2e-5a14");
    EXPECT_FALSE(fs::exists(outgoing / "0b7d3c2e-5a14"));
    EXPECT_TRUE(fs::exists(picked)) << "the picked file is the host's";
}

TEST_F(WidgetFilesTest, ACopyCutShortByAFullDiskIsNoCopyAndTheNextIsMadeOnceThereIsRoom) {
    testing::ScratchDirectory picker;
    const auto picked = fs::path(picker.file("scan.pdf"));
    write(picked, "%PDF-1.4 " + std::string(8192, 'x'));
    const auto copy = outgoing / "5e1a" / "scan.pdf";
    {
        testing::ScopedFileSizeLimit full(4096);
        EXPECT_FALSE(keepOutgoingCopy(URL::fileURL(picked.string()), "5e1a"));
    }
    EXPECT_FALSE(fs::exists(copy)) << "no part of a copy is left";
    const auto kept = keepOutgoingCopy(URL::fileURL(picked.string()), "5e1a");
    ASSERT_TRUE(kept);
    EXPECT_EQ(fs::file_size(kept->path()), fs::file_size(picked));
}

TEST_F(WidgetFilesTest, StartUpRemovesOnlyTheCopiesOfAnEarlierRunThatNoMessageClaims) {
    // Copies an earlier run left: one its row claims, one of a pick it never sent, one the store cannot tell.
    for (const std::string id : {"claimed-1", "unsent-2", "unknown-3"}) write(outgoing / id / "contract.pdf");
    // This run's own copy, of a pick still in its preview.
    testing::ScratchDirectory picker;
    write(picker / "draft.pdf");
    ASSERT_TRUE(keepOutgoingCopy(URL::fileURL((picker / "draft.pdf").string()), "pending-4"));
    // What is not a copy the widget names by id, and a link to a folder of the host's.
    write(outgoing / "loose.pdf");
    write(outgoing / "not plain" / "a.pdf");
    write(documents / "hosts" / "kept.pdf");
    fs::create_directory_symlink(documents / "hosts", outgoing / "linked-5");

    std::vector<std::string> asked;
    removeUnclaimedOutgoingCopies(FileManager::defaultManager(), [&](const std::string& id) {
        asked.push_back(id);
        return id != "unsent-2" && id != "linked-5";
    });

    EXPECT_FALSE(fs::exists(outgoing / "unsent-2"));
    for (const auto& kept : {outgoing / "claimed-1" / "contract.pdf", outgoing / "unknown-3" / "contract.pdf",
                             outgoing / "pending-4" / "draft.pdf", outgoing / "loose.pdf", outgoing / "not plain" / "a.pdf",
                             documents / "hosts" / "kept.pdf"})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_TRUE(fs::is_symlink(outgoing / "linked-5"));
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"claimed-1", "unknown-3", "unsent-2"}));

    // Once its pick is dropped, this run's copy is no longer its own: a later start-up takes it too.
    removeOutgoingCopy("pending-4");
    write(outgoing / "pending-4" / "draft.pdf");
    removeUnclaimedOutgoingCopies(FileManager::defaultManager(), [](const std::string&) { return false; });
    EXPECT_FALSE(fs::exists(outgoing / "pending-4"));
    // Without a documents directory nothing is read or removed.
    write(outgoing / "unsent-6" / "a.pdf");
    FileManager::defaultManager().setDocumentsRoot(std::nullopt);
    removeUnclaimedOutgoingCopies(FileManager::defaultManager(), [](const std::string&) { return false; });
    EXPECT_TRUE(fs::exists(outgoing / "unsent-6" / "a.pdf"));
}

TEST_F(WidgetFilesTest, ASendsRecordKeepsItsCopyThroughStartUpUntilTheRowIsStored) {
    // An earlier run recorded the Send of a document and died before its row was stored; another never sent.
    for (const std::string id : {"sent-1", "unsent-2"}) write(outgoing / id / "send.pdf");
    ASSERT_TRUE(keepOutgoingSend("sent-1", R"({"tempChatId":"sent-1"})"));
    EXPECT_FALSE(keepOutgoingSend("no-copy-3", "{}")) << "recorded without a copy to send it from";

    removeUnclaimedOutgoingCopies(FileManager::defaultManager(), [](const std::string&) { return false; });
    EXPECT_TRUE(fs::exists(outgoing / "sent-1" / "send.pdf"));
    EXPECT_FALSE(fs::exists(outgoing / "unsent-2"));
    EXPECT_EQ(outgoingSends(),
              (std::vector<std::pair<std::string, std::string>>{{"sent-1", R"({"tempChatId":"sent-1"})"}}));

    // Once the row is stored the record goes, and the copy is claimed, or not, by its row alone.
    removeOutgoingSend("sent-1");
    EXPECT_TRUE(outgoingSends().empty());
    removeUnclaimedOutgoingCopies(FileManager::defaultManager(), [](const std::string&) { return false; });
    EXPECT_FALSE(fs::exists(outgoing / "sent-1"));
}

TEST_F(WidgetFilesTest, NothingIsRemovedWithoutADocumentsDirectoryOrWidgetFolders) {
    write(documents / "notes.txt");
    removeWidgetFiles(FileManager::defaultManager()); // no widget folder: nothing to do, nothing fails
    EXPECT_TRUE(fs::exists(documents / "notes.txt"));

    write(documents / "ChatFiles" / "a.pdf");
    FileManager::defaultManager().setDocumentsRoot(std::nullopt);
    removeWidgetFiles(FileManager::defaultManager());
    EXPECT_TRUE(fs::exists(documents / "ChatFiles" / "a.pdf"));
}

} // namespace
} // namespace zorvane
