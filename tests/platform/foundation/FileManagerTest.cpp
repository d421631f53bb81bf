/*
 * Checks FileManager: the documents directory comes only from an injected root, written files are
 * owner-only, copy and move never replace an existing item, directories copy and remove with their
 * contents, and safeComponent turns any outside name into one path component. Tests work in
 * ScratchDirectory folders and read modes through stat; bytesOf wraps text as Bytes so strings
 * with embedded NULs keep every byte.
 */
#include "platform/foundation/FileManager.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zorvane;
using zorvane::testing::ScratchDirectory;
using zorvane::testing::TestEnvironment;

namespace {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The 07777 mask keeps the setuid, setgid and sticky bits in the comparison; EXPECT is used
// because a helper that returns a value cannot ASSERT, and a failed stat returns 0 from the zeroed
// struct.
mode_t permissions(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

} // namespace

TEST(FileManager, DocumentsDirectoryIsTheInjectedRoot) {
    auto& files = FileManager::defaultManager();
    // With no injected root the lookup is empty rather than some default folder.
    EXPECT_TRUE(files.urls(SearchPathDirectory::documentDirectory).empty());
    {
        TestEnvironment env; // sets the root to a directory of its own, and clears it again
        const auto& root = env.documents();
        // Passing userDomainMask explicitly must still give exactly one URL, the root itself.
        const auto urls = files.urls(SearchPathDirectory::documentDirectory, SearchPathDomainMask::userDomainMask);
        ASSERT_EQ(urls.size(), 1u);
        EXPECT_TRUE(urls[0].isFileURL());
        EXPECT_EQ(urls[0].path(), root.path().string());
        // The space in the appended name stays as it is in the path.
        EXPECT_EQ(urls[0].appendingPathComponent("a b.pdf").path(), (root / "a b.pdf").string());
    }
    EXPECT_TRUE(files.urls(SearchPathDirectory::documentDirectory).empty());
}

TEST(FileManager, WritesReadsAndDescribesFiles) {
    ScratchDirectory root;
    const auto& files = FileManager::defaultManager();
    // Both write modes must behave alike, including the 0600 mode and the full replace.
    for (const bool atomic : {false, true}) {
        SCOPED_TRACE(atomic);
        const auto path = root / (atomic ? "atomic.bin" : "plain.bin");
        // Ten bytes with a NUL in the middle, so a write cut short at the NUL would show up.
        const Bytes contents = bytesOf(std::string("voice\0note", 10));
        ASSERT_TRUE(files.write(contents, path, atomic).ok());
        EXPECT_TRUE(files.fileExists(path));
        EXPECT_EQ(files.contents(path), contents);
        EXPECT_EQ(permissions(path), 0600u);
        const auto attributes = files.attributesOfItem(path);
        ASSERT_TRUE(attributes.ok());
        EXPECT_EQ(attributes->size, std::optional<std::uint64_t>(10));
        EXPECT_FALSE(attributes->isDirectory);

        ASSERT_TRUE(files.write(bytesOf("shorter"), path, atomic).ok()); // replaces, no leftover tail
        EXPECT_EQ(files.contents(path), bytesOf("shorter"));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path()), {}), 2); // no temporary files

    EXPECT_TRUE(files.fileExists(root.path()));
    const auto directory = files.attributesOfItem(root.path());
    ASSERT_TRUE(directory.ok());
    EXPECT_TRUE(directory->isDirectory);
    // A directory has no size, and reading its contents gives nullopt.
    EXPECT_FALSE(directory->size.has_value());
    EXPECT_FALSE(files.contents(root.path()).has_value());

    const auto missing = root / "missing";
    EXPECT_FALSE(files.fileExists(missing));
    EXPECT_FALSE(files.contents(missing).has_value());
    EXPECT_FALSE(files.attributesOfItem(missing).ok());
    // A missing item fails with the io kind of error.
    EXPECT_EQ(files.attributesOfItem(missing).error().kind, ErrorKind::io);
    // Missing parent folders are not created, so the write fails.
    EXPECT_FALSE(files.write(bytesOf("x"), root / "no" / "such" / "dir", true).ok());
}

TEST(FileManager, CopyAndMoveNeverOverwrite) {
    ScratchDirectory root;
    const auto& files = FileManager::defaultManager();
    const auto source = root / "source.txt";
    const auto existing = root / "existing.txt";
    ASSERT_TRUE(files.write(bytesOf("source"), source, false).ok());
    ASSERT_TRUE(files.write(bytesOf("existing"), existing, false).ok());
    ::chmod(source.c_str(), 0644);

    // Both refuse an existing destination, and neither file changes; the source was made 0644
    // above so the copy's mode below shows modes are not carried over.
    EXPECT_FALSE(files.copyItem(source, existing).ok());
    EXPECT_FALSE(files.moveItem(source, existing).ok());
    EXPECT_EQ(files.contents(existing), bytesOf("existing"));
    EXPECT_EQ(files.contents(source), bytesOf("source"));

    ASSERT_TRUE(files.copyItem(source, root / "copy.txt").ok());
    EXPECT_EQ(files.contents(root / "copy.txt"), bytesOf("source"));
    EXPECT_EQ(permissions(root / "copy.txt"), 0600u); // a file we create is ours only, whatever its source

    ASSERT_TRUE(files.moveItem(source, root / "moved.txt").ok());
    EXPECT_FALSE(files.fileExists(source));
    EXPECT_EQ(files.contents(root / "moved.txt"), bytesOf("source"));

    EXPECT_FALSE(files.copyItem(root / "missing", root / "copy2.txt").ok());
    EXPECT_FALSE(files.moveItem(root / "missing", root / "moved2.txt").ok());
}

TEST(FileManager, DirectoriesCopyAndRemoveWithTheirContents) {
    ScratchDirectory root;
    const auto& files = FileManager::defaultManager();
    ASSERT_TRUE(files.createDirectory(root / "a/b", true).ok());
    ASSERT_TRUE(files.write(bytesOf("deep"), root / "a/b/file", false).ok());
    // Without the flag, missing intermediate folders are not created.
    EXPECT_FALSE(files.createDirectory(root / "x/y", false).ok());

    ASSERT_TRUE(files.copyItem(root / "a", root / "c").ok());
    EXPECT_EQ(files.contents(root / "c/b/file"), bytesOf("deep"));

    // Removing a directory takes everything under it, while the earlier copy stays.
    ASSERT_TRUE(files.removeItem(root / "a").ok());
    EXPECT_FALSE(files.fileExists(root / "a"));
    EXPECT_TRUE(files.fileExists(root / "c/b/file"));
    ASSERT_TRUE(files.removeItem(root / "c/b/file").ok());
    EXPECT_FALSE(files.removeItem(root / "c/b/file").ok()); // nothing left to remove
}

TEST(FileManager, SafeComponentMapsOutsideNamesToOneHarmlessComponent) {
    // Slash, backslash, NUL and control bytes (below 0x20, and 0x7f) each become one underscore;
    // non-ASCII letters and dots inside longer names stay; "" and "." become "_" and ".." becomes
    // "__". The store's database name in any case, and with -wal or -journal appended, gets a
    // leading underscore, while a longer extension or a prefix leaves it alone.
    const struct {
        std::string name;
        std::string safe;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"photo 2024 (1).JPG", "photo 2024 (1).JPG"},
        {"ملف.pdf", "ملف.pdf"},
        {".hidden", ".hidden"},
        {"...", "..."},
        {"", "_"},
        {".", "_"},
        {"..", "__"},
        {"../x", ".._x"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"a/b", "a_b"},
        {"/", "_"},
        {"a\\b", "a_b"},
        {std::string("a\0b", 3), "a_b"},
        {std::string("\0", 1), "_"},
        {"line\nbreak", "line_break"},
        {"del\x7f.txt", "del_.txt"},
        {"\x01tab\tesc\x1b\x1f", "_tab_esc__"},
        {"\x7f", "_"},
        {"Kestrune.db", "_Kestrune.db"},
        {"kestrune.DB", "_kestrune.DB"},
        {"Kestrune.db-wal", "_Kestrune.db-wal"},
        {"Kestrune.db-journal", "_Kestrune.db-journal"},
        {"Kestrune.dbx", "Kestrune.dbx"},
        {"My Kestrune.db", "My Kestrune.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileManager::safeComponent(c.name), c.safe);
    }
}

TEST(FileManager, SafeComponentShortensLongNamesKeepingTheExtensionAndApart) {
    // 300 bytes of stem plus ".pdf" is 304 bytes; the result is cut to 255, keeping at least 200
    // bytes of the stem and the ".pdf" ending.
    const std::string longStem(300, 'a');
    const std::string pdf = FileManager::safeComponent(longStem + ".pdf");
    EXPECT_EQ(pdf.size(), 255u);
    EXPECT_TRUE(pdf.starts_with(std::string(200, 'a'))) << pdf;
    EXPECT_TRUE(pdf.ends_with(".pdf")) << pdf;
    EXPECT_EQ(FileManager::safeComponent(longStem).size(), 255u);
    // A long "extension" is not worth keeping.
    EXPECT_EQ(FileManager::safeComponent("a." + longStem).size(), 255u);
    // The same name always gives the same file; names alike up to the cut give different ones.
    EXPECT_EQ(FileManager::safeComponent(longStem + ".pdf"), pdf);
    // Names that differ only after the cut still give different results, so the shortened form
    // depends on the whole name.
    EXPECT_NE(FileManager::safeComponent(longStem + "b.pdf"), pdf);
    EXPECT_NE(FileManager::safeComponent(longStem + "c.pdf"), FileManager::safeComponent(longStem + "b.pdf"));

    // Two-byte letters: the cut falls between characters, never inside one; 5,000 of them still make a name.
    std::string accents;
    // 5,000 two-byte letters make 10,000 bytes, far past the limit.
    for (int i = 0; i < 5000; ++i) accents += "\xc3\xa9";
    const std::string safe = FileManager::safeComponent(accents + ".txt");
    EXPECT_LE(safe.size(), 255u);
    // 254 is allowed when the last two-byte letter would not fit in the final byte.
    EXPECT_GE(safe.size(), 254u);
    EXPECT_TRUE(safe.ends_with(".txt"));
    // The kept stem is everything before the first '~'; an even length shows no two-byte letter
    // was split.
    const std::string stem = safe.substr(0, safe.find('~'));
    EXPECT_EQ(stem.size() % 2, 0u);
    EXPECT_TRUE(accents.starts_with(stem));

    // Bytes that are not UTF-8 at all are still cut to the limit.
    EXPECT_EQ(FileManager::safeComponent(std::string(300, '\x80')).size(), 255u);
}

TEST(FileManager, EverySafeComponentStaysInsideItsDirectory) {
    ScratchDirectory root;
    const auto& files = FileManager::defaultManager();
    // Includes a run of 1000 slashes and a 404-byte name with an extension.
    const std::string hostile[] = {"", ".", "..", "../escape", "a/../../b", "/etc/passwd", std::string("x\0y", 3),
                                   std::string(1000, '/'), std::string(400, 'n') + ".m4a", "Kestrune.db"};
    for (const auto& name : hostile) {
        const std::string safe = FileManager::safeComponent(name);
        SCOPED_TRACE(safe);
        ASSERT_FALSE(safe.empty());
        ASSERT_LE(safe.size(), 255u);
        const auto path = root / safe;
        // The parent of root/safe must be the root itself, so the component neither climbs out nor
        // names a subfolder.
        EXPECT_EQ(path.parent_path(), root.path());
        EXPECT_NE(safe, FileManager::storeFileName);
        // Writing each one for real shows the file system accepts the resulting name.
        ASSERT_TRUE(files.write(bytesOf("x"), path, true).ok());
    }
}
