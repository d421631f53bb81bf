/*
 * Resolves resource names to files under a bundle's root and reads them, either from the disk or
 * from files embedded in the library. Every lookup by name goes through file, which checks the
 * name and extension with isSafeName, builds <root>/<folder>/<leaf> and confirms that it exists.
 * When the root equals libraryResourcesInside, both existence and bytes come from the embedded
 * table through insideFile instead of the filesystem. The root, and the variable that named it,
 * sit under a mutex, so lookups copy the root through root(). color and image add parsing and a
 * scale preference on top of file.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/LibraryResources.h"

#include <boost/json/parse.hpp>

#include <array>
#include <cstdlib>
#include <system_error>

namespace zorvane {

namespace fs = std::filesystem;

namespace {

// Resource files are small; a larger one is not a resource of ours.
constexpr std::uintmax_t maxColorFileBytes = 4096;

bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// A root counts as the embedded resources only when its native string equals that marker exactly;
// any other path is read from the disk.
bool isInsideTheLibrary(const fs::path& root) {
    return root.native() == libraryResourcesInside;
}

// A resource carried inside the library, by its path under the resources folder.
std::optional<std::span<const std::uint8_t>> insideFile(const fs::path& underRoot) {
    const auto wanted = underRoot.generic_string();
    for (const auto& file : libraryResourceFiles()) {
        if (file.path == wanted) return file.bytes;
    }
    return std::nullopt;
}

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

std::optional<Bundle::Color> parseHexColor(std::string_view text) {
    if (text.empty() || text.front() != '#') return std::nullopt;
    text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    std::array<std::uint8_t, 4> channels{0, 0, 0, 255};
    // Pairs of hex digits fill red, green, blue and, with eight digits, alpha; six digits leave
    // alpha at 255. "#FF8000" gives 255, 128, 0, 255.
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
        if (!high || !low) return std::nullopt;
        channels[i / 2] = static_cast<std::uint8_t>(*high * 16 + *low);
    }
    return Bundle::Color{channels[0], channels[1], channels[2], channels[3]};
}

constexpr const char* resourcesVariable = "ZORVANE_RESOURCES_DIR";

// What is wrong with a folder resources are read from, as the end of a sentence; empty when nothing shows.
std::string folderTrouble(const fs::path& folder) {
    std::error_code ec;
    // A failed status call is not reported on its own; it reads as a folder that does not exist.
    const auto status = fs::status(folder, ec);
    if (!fs::exists(status)) return ", which does not exist";
    if (!fs::is_directory(status)) return ", which is not a folder";
    if (fs::is_empty(folder, ec)) return ", which is empty";
    return {};
}

} // namespace

Bundle& Bundle::library() {
    // ZORVANE_RESOURCES_DIR when set; otherwise the source tree's resources/ for programs built beside it,
    // the resources inside the library for an installed library.
    static Bundle bundle(libraryResourcesDirectory());
    // The environment variable is read only once, on the first call, so a later change to it has
    // no effect, though setRoot can still replace the root.
    static const bool rooted = [] {
        if (const char* dir = std::getenv(resourcesVariable); dir && *dir)
            bundle.setRoot(fs::path(dir), resourcesVariable);
        return true;
    }();
    (void)rooted;
    return bundle;
}

std::string Bundle::lookedIn() const {
    std::lock_guard lock(mutex_);
    // Without a root, or with one that no variable named, the message stays generic.
    if (!root_ || rootNamedBy_.empty()) return "the bundle";
    return "the folder " + root_->string() + " that " + rootNamedBy_ + " names" + folderTrouble(*root_);
}

Bundle& Bundle::main() {
    static Bundle bundle;
    return bundle;
}

Bundle::Bundle(std::optional<fs::path> root) : root_(std::move(root)) {}

void Bundle::setRoot(std::optional<fs::path> root, std::string namedBy) {
    std::lock_guard lock(mutex_);
    root_ = std::move(root);
    rootNamedBy_ = std::move(namedBy);
}

std::optional<fs::path> Bundle::root() const {
    std::lock_guard lock(mutex_);
    return root_;
}

bool Bundle::isSafeName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Backslash is refused along with slash, so the name stays one component under either
        // separator convention. Bytes below 0x20 and the byte 0x7F are the ASCII control
        // characters.
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

std::optional<fs::path> Bundle::file(const fs::path& folder, std::string_view name,
                                     std::string_view extension) const {
    if (!isSafeName(name)) return std::nullopt;
    // A leading dot is dropped, so "json" and ".json" give the same leaf. An extension of just "."
    // becomes empty and is left off.
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    if (!extension.empty() && !isSafeName(extension)) return std::nullopt;
    const auto base = root();
    if (!base) return std::nullopt;
    std::string leaf(name);
    if (!extension.empty()) leaf += "." + std::string(extension);
    auto candidate = *base / folder / leaf;
    // For embedded resources the returned path is still root/folder/leaf; contents later strips
    // the root again with lexically_relative to find the bytes.
    if (isInsideTheLibrary(*base) ? !insideFile(folder / leaf) : !isRegularFile(candidate))
        return std::nullopt;
    return candidate;
}

std::optional<Bytes> Bundle::contents(const fs::path& file) const {
    const auto base = root();
    if (base && isInsideTheLibrary(*base)) {
        const auto bytes = insideFile(file.lexically_relative(*base));
        if (!bytes) return std::nullopt;
        return Bytes(bytes->begin(), bytes->end());
    }
    return FileManager::defaultManager().contents(file);
}

std::optional<URL> Bundle::url(std::string_view forResource, std::string_view withExtension) const {
    const auto found = file({}, forResource, withExtension);
    const auto base = root();
    // Embedded resources have no file on the disk, so no file URL is made for them even when they
    // are found.
    if (!found || !base || isInsideTheLibrary(*base)) return std::nullopt;
    return URL::fileURL(found->string());
}

std::optional<std::string> Bundle::path(std::string_view forResource, std::string_view ofType) const {
    const auto found = file({}, forResource, ofType);
    if (!found) return std::nullopt;
    return found->string();
}

std::optional<Bytes> Bundle::dataAsset(std::string_view named) const {
    const auto found = file("data", named, {});
    if (!found) return std::nullopt;
    return contents(*found);
}

std::optional<Bundle::Color> Bundle::color(std::string_view named) const {
    const auto found = file("colors", named, "json");
    if (!found) return std::nullopt;
    // A file on the disk is measured before it is read.
    std::error_code ec;
    // Only files on the disk are sized first; embedded bytes are checked by their length after
    // contents, below.
    if (const auto base = root(); !base || !isInsideTheLibrary(*base)) {
        const auto size = fs::file_size(*found, ec);
        if (ec || size > maxColorFileBytes) return std::nullopt;
    }
    const auto bytes = contents(*found);
    if (!bytes || bytes->size() > maxColorFileBytes) return std::nullopt;
    boost::system::error_code parseError;
    const auto value = boost::json::parse(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), parseError);
    if (parseError || !value.is_object()) return std::nullopt;
    const auto* hex = value.get_object().if_contains("color");
    if (!hex || !hex->is_string()) return std::nullopt;
    return parseHexColor(hex->get_string());
}

std::optional<Bundle::ImageFile> Bundle::image(std::string_view named, double preferredScale) const {
    if (!isSafeName(named)) return std::nullopt;
    std::vector<double> scales;
    // Order example: a preferredScale of 2 gives the scales 2, 1, 3, while 1 or any other value
    // gives 1, 2, 3. Within each scale the extensions are tried in the order png, jpg, jpeg, gif.
    if (preferredScale == 2 || preferredScale == 3) scales.push_back(preferredScale);
    for (const double scale : {1.0, 2.0, 3.0}) {
        if (scales.empty() || scale != scales.front()) scales.push_back(scale);
    }
    for (const double scale : scales) {
        std::string variant(named);
        // Scale 2 turns "icon" into "icon@2x".
        if (scale != 1) variant += "@" + std::to_string(static_cast<int>(scale)) + "x";
        for (const std::string_view extension : {"png", "jpg", "jpeg", "gif"}) {
            if (auto found = file("images", variant, extension)) return ImageFile{std::move(*found), scale};
        }
    }
    return std::nullopt;
}

} // namespace zorvane
