/*
 * Checks the JSON form of `FileDataClass` and the helpers that pair each pending attachment's
 * preview entry with its upload item. `makePendingAttachment` builds both halves from one source
 * record, a temp chat id and a conversation id. `entriesOf` and `itemsOf` list those halves in
 * order. `applyPreviewCaptions` copies messages from a preview's returned entries back by temp
 * chat id.
 */
#include "composer/PendingAttachment.h"

#include "platform/json/RecordCoder.h"
#include "support/JsonAssertions.h"

#include <gtest/gtest.h>

namespace zorvane {
namespace {

TEST(FileDataClassTest, WritesOnlyPresentFieldsAndReadsMissingKeysAsAbsent) {
    // A default `FileDataClass` encodes as `{}`, because absent optionals are left out rather than
    // written as null.
    EXPECT_TRUE(testing::jsonEquals(*json::encode(FileDataClass{}), "{}"));
    // `fileSizes` is present but empty, so it is written as an empty string rather than omitted.
    const FileDataClass entry{.fileName = "a.pdf", .fileSizes = "", .mimeType = "application/pdf",
                              .url = "file:///a.pdf", .tempChatId = "T1", .fileLocalUri = "JVBE", .message = "see"};
    EXPECT_TRUE(testing::jsonEquals(*json::encode(entry),
                                    R"({"fileName":"a.pdf","fileSizes":"","mimeType":"application/pdf",
                                        "url":"file:///a.pdf","tempChatId":"T1","fileLocalUri":"JVBE","message":"see"})"));
    // Keys missing from the input decode to absent optionals.
    auto back = json::decode<FileDataClass>(R"({"fileName":"b.png"})");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->fileName, "b.png");
    EXPECT_FALSE(back->message);
    EXPECT_FALSE(back->tempChatId);
}

TEST(PendingAttachmentTest, EntryAndUploadItemShareIdAndContent) {
    const auto image = makePendingAttachment({.fileName = "p.png", .mimeType = "image/png", .base64 = "iVBO"}, "T1",
                                             "CONV");
    EXPECT_EQ(image.entry.url, "iVBO"); // an image carries its content in both fields
    EXPECT_EQ(image.entry.fileLocalUri, "iVBO");
    EXPECT_EQ(image.entry.tempChatId, "T1");
    EXPECT_FALSE(image.entry.message);
    EXPECT_EQ(image.item.tempChatID, "T1");
    EXPECT_EQ(image.item.file, "iVBO");
    EXPECT_EQ(image.item.contentType, "image/png");
    EXPECT_EQ(image.item.conversationUId, "CONV");
    EXPECT_EQ(image.item.caption, "");
    // Held once: the entry's two fields and the upload item read the same characters.
    EXPECT_TRUE(image.entry.fileLocalUri->sharesWith(*image.item.file));
    EXPECT_TRUE(image.entry.url->sharesWith(*image.item.file));

    // With a `documentUrl`, the entry's `url` is that link, while `fileLocalUri` and the upload
    // file carry the Base64 content.
    const auto document = makePendingAttachment(
        {.fileName = "d.pdf", .fileSizes = "3 bytes", .mimeType = "application/pdf", .base64 = "JVBE",
         .documentUrl = "file:///docs/d.pdf"},
        "T2", "CONV");
    EXPECT_EQ(document.entry.url, "file:///docs/d.pdf");
    EXPECT_EQ(document.entry.fileLocalUri, "JVBE");
    EXPECT_EQ(document.entry.fileSizes, "3 bytes");
    EXPECT_EQ(document.item.file, "JVBE");
    EXPECT_TRUE(document.entry.fileLocalUri->sharesWith(*document.item.file));
}

TEST(PendingAttachmentTest, CaptionsFollowTheirIdsAndTheListKeepsItsOrderAndMembers) {
    std::vector<PendingAttachment> pending{makePendingAttachment({.fileName = "a"}, "A", "C"),
                                           makePendingAttachment({.fileName = "b"}, "B", "C")};
    auto entries = entriesOf(pending);
    // The preview hands its entries back reordered, with one it does not own.
    applyPreviewCaptions(entries, {FileDataClass{.tempChatId = "B", .message = "for b"},
                                   FileDataClass{.tempChatId = "X", .message = "stray"},
                                   FileDataClass{.tempChatId = "A", .message = ""}});
    // Captions are matched by `tempChatId`. B's caption reaches the second entry, and A's empty
    // caption sets an empty message rather than none. The stray X adds no entry and does not
    // change the order.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].fileName, "a");
    EXPECT_EQ(entries[0].message, "");
    EXPECT_EQ(entries[1].tempChatId, "B");
    EXPECT_EQ(entries[1].message, "for b");
    // Applying captions leaves the upload items in their original order.
    EXPECT_EQ(itemsOf(pending)[0].tempChatID, "A");
}

} // namespace
} // namespace zorvane
