/*
 * Tests the composer's attachment helpers: choosing a content type from bytes and extension,
 * cleaning up names, and reading a picked set of document files. `attachmentContentType` lets
 * recognised picture and PDF content override the extension. Otherwise it gives "application/"
 * plus the lower-cased extension when that is non-empty and made of token characters, and falls
 * back to octet-stream. `readPickedDocuments` reads the files in order, drops those it cannot
 * read, and numbers the survivors with the supplied id generator. It refuses the whole batch when
 * more than five files are given.
 */
#include "composer/AttachmentContent.h"

#include "platform/foundation/Base64.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zorvane {
namespace {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(AttachmentContentTest, TheExtensionGivesTheTypeAndTheContentCorrectsOnlyPicturesAndPDFs) {
    const struct {
        std::string_view content;
        std::string_view extension;
        const char* type;
    } cases[] = {
        {"\xFF\xD8\xFF\xE0....", "png", "image/jpeg"}, // the bytes win over the name
        {"\x89PNG\r\n\x1A\n....", "", "image/png"},
        {"GIF89a...", "JPG", "image/gif"},
        {"%PDF-1.7", "bin", "application/pdf"},
        {"PK\x03\x04...", "DOCX", "application/docx"},
        {"plain words", "Txt", "application/txt"},
        {"a,b\n1,2\n", "CSV", "application/csv"},
        {"PK\x03\x04...", "pptx", "application/pptx"},
        {"#!/bin/sh", "sh", "application/sh"},
        {"not an image", "jpg", "application/octet-stream"},
        {"not a document", "pdf", "application/octet-stream"},
        {"no name", "", "application/octet-stream"},
        // Only token characters go into the header.
        {"words", "a b", "application/octet-stream"},
        {"words", "x;y=1", "application/octet-stream"},
        {"words", "t\r\nX-Evil: 1", "application/octet-stream"},
        {"words", "\xC3\xA9t\xC3\xA9", "application/octet-stream"},
    };
    // Streaming `c.content` labels a failing case by its bytes, since the cases have no names.
    for (const auto& c : cases) EXPECT_EQ(attachmentContentType(bytesOf(c.content), c.extension), c.type) << c.content;
}

TEST(AttachmentContentTest, NamesAreMadeSafe) {
    // Only the last path component survives, whether separated by slash or backslash. Colons and
    // question marks become underscores, line breaks are dropped, and a name left empty or ".."
    // becomes "file".
    EXPECT_EQ(safeAttachmentName("../../etc/passwd"), "passwd");
    EXPECT_EQ(safeAttachmentName("C:\\docs\\a:b?.pdf"), "a_b_.pdf");
    EXPECT_EQ(safeAttachmentName("line\nbreak.txt"), "linebreak.txt");
    EXPECT_EQ(safeAttachmentName(".."), "file");
    EXPECT_EQ(safeAttachmentName(""), "file");
    EXPECT_EQ(safeAttachmentName("report 2024.pdf"), "report 2024.pdf");
}

class PickedDocumentsTest : public ::testing::Test {
  protected:
    URL write(const std::string& name, std::string_view content) {
        std::ofstream(folder.file(name), std::ios::binary) << content;
        return URL::fileURL(folder.file(name));
    }
    // Each call makes a fresh counter, so every `readPickedDocuments` call numbers its files from
    // ID1.
    std::function<std::string()> ids() {
        return [n = 0]() mutable { return "ID" + std::to_string(++n); };
    }
    testing::ScratchDirectory folder;
};

TEST_F(PickedDocumentsTest, ReadsEachFileInOrderAndSkipsWhatCannotBeRead) {
    // `missing.pdf` does not exist, `empty.txt` has no bytes and the folder is not a file; all
    // three are dropped, leaving the PDF and the JPG.
    const std::vector<URL> urls{write("a.pdf", "%PDF-1.4 body"), URL::fileURL(folder.file("missing.pdf")),
                                write("empty.txt", ""), write("p.JPG", "\xFF\xD8\xFF\xE0 jpeg")};
    std::filesystem::create_directory(folder / "folder");
    auto withFolder = urls;
    withFolder.push_back(URL::fileURL(folder.file("folder"), true));
    const auto picked = readPickedDocuments(withFolder, ids(), "CONV");
    ASSERT_FALSE(picked.tooMany);
    ASSERT_EQ(picked.attachments.size(), 2u);
    const auto& pdf = picked.attachments[0];
    EXPECT_EQ(pdf.entry.fileName, "a.pdf");
    EXPECT_EQ(pdf.entry.mimeType, "application/pdf");
    EXPECT_EQ(pdf.entry.url, urls[0].absoluteString());
    EXPECT_EQ(pdf.entry.fileLocalUri, Base64::encode(std::string_view("%PDF-1.4 body")));
    // 13 is the byte count of "%PDF-1.4 body".
    EXPECT_EQ(pdf.entry.fileSizes, "13 bytes");
    EXPECT_EQ(pdf.entry.tempChatId, "ID1");
    EXPECT_EQ(pdf.item.tempChatID, "ID1");
    EXPECT_EQ(pdf.item.conversationUId, "CONV");
    const auto& photo = picked.attachments[1];
    EXPECT_EQ(photo.entry.mimeType, "image/jpeg");
    EXPECT_EQ(photo.entry.url, photo.entry.fileLocalUri); // an image carries its content
    EXPECT_EQ(photo.item.tempChatID, "ID2");
}

// Six files are refused with no attachments at all, not trimmed down to five.
TEST_F(PickedDocumentsTest, SixFilesAreRefusedAsAWholeAndFiveAreTaken) {
    std::vector<URL> urls;
    for (int i = 0; i < 6; ++i) urls.push_back(write("f" + std::to_string(i) + ".txt", "text"));
    const auto six = readPickedDocuments(urls, ids(), "CONV");
    EXPECT_TRUE(six.tooMany);
    EXPECT_TRUE(six.attachments.empty());
    urls.pop_back();
    const auto five = readPickedDocuments(urls, ids(), "CONV");
    EXPECT_FALSE(five.tooMany);
    ASSERT_EQ(five.attachments.size(), 5u);
    EXPECT_EQ(five.attachments[4].entry.fileName, "f4.txt");
}

} // namespace
} // namespace zorvane
