#pragma once

#include "platform/foundation/Bytes.h"
#include "platform/foundation/FileAttributes.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/URL.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

enum class SearchPathDirectory { documentDirectory };
enum class SearchPathDomainMask { userDomainMask };

// File operations inside the host's sandbox. The documents directory is whatever root the host (or a
// test, with a temporary directory) sets; until then there is none and `urls` is empty.
// Files this class creates are readable by the owner only (0600): documents can hold personal data.
class FileManager {
  public:
    // The name of the local store's file; no outside name may become it.
    static constexpr std::string_view storeFileName = "Kestrune.db";

    static FileManager& defaultManager();

    // Sets (or clears, with none) the documents directory. The directory is not created here.
    void setDocumentsRoot(std::optional<std::filesystem::path> root);
    std::optional<std::filesystem::path> documentsRoot() const;

    // The documents directory as a directory URL, or an empty list when no root is set.
    std::vector<URL> urls(SearchPathDirectory directory,
                          SearchPathDomainMask domain = SearchPathDomainMask::userDomainMask) const;

    // True for directories too; a dangling symbolic link does not exist.
    bool fileExists(const std::filesystem::path& path) const;
    Result<void> createDirectory(const std::filesystem::path& path, bool withIntermediateDirectories) const;
    // Removes a file, or a directory with everything in it. Fails when nothing is there.
    Result<void> removeItem(const std::filesystem::path& path) const;
    // Fails when `to` exists already: nothing is ever overwritten.
    Result<void> copyItem(const std::filesystem::path& from, const std::filesystem::path& to) const;
    // Fails when `to` exists already; works across file systems.
    Result<void> moveItem(const std::filesystem::path& from, const std::filesystem::path& to) const;
    Result<FileAttributes> attributesOfItem(const std::filesystem::path& path) const;
    // The whole contents of a regular file, or none.
    std::optional<Bytes> contents(const std::filesystem::path& path) const;
    // Atomic writes go through a temporary file and a rename (see AtomicFile); others truncate in place.
    Result<void> write(const Bytes& bytes, const std::filesystem::path& path, bool atomic) const;

    // Turns a name from outside (a document name, a URL's last component, a picked file's name) into one
    // path component that stays inside its directory:
    //   - "/", "\", NUL and the other control characters become "_";
    //   - "" becomes "_", "." becomes "_", ".." becomes "__";
    //   - the store's file and its companions ("Kestrune.db", "Kestrune.db-wal", ..., in any case) get a
    //     leading "_";
    //   - a name longer than 255 bytes is shortened to 255, keeping an extension of up to 16 bytes, never
    //     cutting a UTF-8 character in two, and ending its stem with "~" and a hash of the whole name, so
    //     that two long names alike up to the cut still make two files.
    // A name that is already safe passes unchanged.
    static std::string safeComponent(std::string_view name);

  private:
    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> root_;
};

} // namespace zorvane
