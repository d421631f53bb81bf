#pragma once

#include "platform/foundation/DefaultsBackend.h"

#include <filesystem>
#include <string>

namespace zorvane {

// Keeps defaults in one JSON file in a directory the host chooses. The file holds tokens and personal
// data, so it is the owner's only (0600), and it is replaced atomically: a crash or a full disk leaves the
// previous file whole. A missing or unreadable file starts an empty store.
//
// Layout: {"version":1,"values":[{"key":"token","kind":"text","value":"..."}, ...]}. Kinds are "text",
// "integer", "double" (shortest exact decimal text, so infinities and NaN survive too), "bool" and
// "data" (base64). A key or text that is not UTF-8 is written as "keyBase64" / "base64" instead.
class FileDefaultsBackend final : public DefaultsBackend {
  public:
    static constexpr const char* defaultFileName = "UserDefaults.json";

    explicit FileDefaultsBackend(std::filesystem::path directory, std::string fileName = defaultFileName);

    DefaultsDictionary load() override;
    Result<void> save(const DefaultsDictionary& values) override;
    void discard() override;

    const std::filesystem::path& filePath() const { return path_; }

  private:
    std::filesystem::path path_;
};

} // namespace zorvane
