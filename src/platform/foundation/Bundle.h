#pragma once

#include "platform/foundation/Bytes.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

// A folder of read-only resources: the widget's own (`library()`) or the host application's (`main()`).
// Each bundle looks only inside its own root, so a name present only in the other bundle is not found.
//
// Layout under the root:
//   <name>.<ext>                      any resource (interface files, sounds, GIFs by URL)
//   images/<name>[@2x|@3x].<png|jpg|jpeg|gif>
//   colors/<name>.json                {"color": "#RRGGBB"} or {"color": "#RRGGBBAA"}
//   data/<name>                       a data asset, returned as its bytes
//
// Names and extensions are single path components: "", ".", "..", and anything with "/", "\" or a
// control character is refused, so no lookup can leave the root.
class Bundle {
  public:
    struct Color {
        std::uint8_t red = 0;
        std::uint8_t green = 0;
        std::uint8_t blue = 0;
        std::uint8_t alpha = 255;
        friend bool operator==(const Color&, const Color&) = default;
    };

    // An image file found by name, with the scale its "@2x" / "@3x" suffix gives (1 without one).
    struct ImageFile {
        std::filesystem::path path;
        double scale = 1;
    };

    // The widget's resources; the root defaults to $ZORVANE_RESOURCES_DIR when set, else to the library's
    // resources/ folder for the build tree's library, and to the resources the installed library carries
    // inside itself for an installed one (see LibraryResources.h): those have no file on the disk, so their
    // bytes are read through `contents`.
    static Bundle& library();
    // The host's resources; there is no root until the host (or a test) sets one.
    static Bundle& main();

    explicit Bundle(std::optional<std::filesystem::path> root = std::nullopt);

    // Sets (or clears, with none) the folder this bundle reads from; `namedBy` is the environment variable
    // that named it, if one did, for `lookedIn`.
    void setRoot(std::optional<std::filesystem::path> root, std::string namedBy = {});
    std::optional<std::filesystem::path> root() const;
    // Where a file that is not found was looked for, for a person who has to put it right: "the bundle", or,
    // for a folder named by an environment variable, the folder, the variable and what is wrong with it ("the
    // folder /x that ZORVANE_RESOURCES_DIR names, which does not exist").
    std::string lookedIn() const;

    // A regular file "<name>.<ext>" (or "<name>" with an empty extension) at the root. No URL for a resource
    // inside the library.
    std::optional<URL> url(std::string_view forResource, std::string_view withExtension) const;
    std::optional<std::string> path(std::string_view forResource, std::string_view ofType) const;
    // The bytes of a file this bundle found (`path`, `image`), from the disk or from inside the library.
    std::optional<Bytes> contents(const std::filesystem::path& file) const;
    std::optional<Bytes> dataAsset(std::string_view named) const;
    // None also for a colour file that does not hold a valid hex colour.
    std::optional<Color> color(std::string_view named) const;
    // Prefers the variant for `preferredScale` (1, 2 or 3), then the plain name, then the other variants.
    std::optional<ImageFile> image(std::string_view named, double preferredScale = 1) const;

    // True for a name that is one path component and safe to join to a folder.
    static bool isSafeName(std::string_view name);

  private:
    std::optional<std::filesystem::path> file(const std::filesystem::path& folder, std::string_view name,
                                              std::string_view extension) const;

    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> root_;
    std::string rootNamedBy_;
};

} // namespace zorvane
