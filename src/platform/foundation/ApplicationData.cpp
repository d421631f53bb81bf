#include "platform/foundation/ApplicationData.h"

#include "platform/foundation/FileDefaultsBackend.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace zorvane {
namespace {

namespace fs = std::filesystem;

std::string programName() {
    std::error_code error;
    const auto executable = fs::read_symlink("/proc/self/exe", error);
    const auto name = error ? std::string() : executable.filename().string();
    return name.empty() ? std::string("zorvane-host") : name;
}

std::optional<fs::path> homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && *user->pw_dir) return fs::path(user->pw_dir);
    return std::nullopt;
}

// The folder, made when missing and kept to its owner: documents and settings hold personal data and tokens.
bool privateDirectory(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error || !fs::is_directory(path, error)) return false;
    fs::permissions(path, fs::perms::owner_all, error);
    return true;
}

} // namespace

std::optional<fs::path> applicationDataDirectory() {
    // Relative values are to be ignored, as the XDG base directory rules say.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data && fs::path(data).is_absolute())
        return fs::path(data) / programName();
    if (auto home = homeDirectory()) return *home / ".local" / "share" / programName();
    return std::nullopt;
}

std::optional<fs::path> adoptApplicationDataDefaults() {
    return adoptApplicationDataDefaults(FileManager::defaultManager(), UserDefaults::standard());
}

std::optional<fs::path> adoptApplicationDataDefaults(FileManager& files, UserDefaults& defaults) {
    // Two threads adopting at once would each install a back-end of their own.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const bool needsDocuments = !files.documentsRoot();
    const bool needsDefaults = !defaults.hasChosenBackend();
    if (!needsDocuments && !needsDefaults) return std::nullopt;
    const auto data = applicationDataDirectory();
    if (!data) return std::nullopt;
    if (needsDocuments && privateDirectory(*data / "documents")) files.setDocumentsRoot(*data / "documents");
    if (needsDefaults && privateDirectory(*data / "settings"))
        defaults.setBackend(std::make_shared<FileDefaultsBackend>(*data / "settings"));
    return data;
}

} // namespace zorvane
