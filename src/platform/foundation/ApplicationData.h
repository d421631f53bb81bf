#pragma once

#include <filesystem>
#include <optional>

namespace zorvane {

class FileManager;
class UserDefaults;

// Where a Linux program keeps its own data when its host names no place: $XDG_DATA_HOME/<program>, else
// ~/.local/share/<program>, <program> being the running executable's file name. None when neither the
// variable nor a home directory is there.
std::optional<std::filesystem::path> applicationDataDirectory();

// Gives the documents directory and the defaults store the places a Linux program keeps them in, each only
// when the host has not set it: documents in <data>/documents, defaults in a file of <data>/settings (both
// made, the owner's only). A host that sets its own keeps them. Returns the data directory used, if any.
std::optional<std::filesystem::path> adoptApplicationDataDefaults();
// The same for the given file manager and defaults store.
std::optional<std::filesystem::path> adoptApplicationDataDefaults(FileManager& files, UserDefaults& defaults);

} // namespace zorvane
