/*
 * Resolves font names. "System-" plus a weight name gives a system font, and other names are
 * looked up in a process-wide registry of weights guarded by a mutex. named falls back to the
 * system font at its default weight. The weight table is indexed by the weight's integer value,
 * both in weightName and in the suffix lookup.
 */
#include "platform/ui/Font.h"

#include <array>
#include <map>
#include <mutex>

namespace zorvane {
namespace {

constexpr std::array<std::string_view, 9> weightNames = {"UltraLight", "Thin",  "Light", "Regular", "Medium",
                                                          "Semibold",   "Bold",  "Heavy", "Black"};

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, Font::Weight, std::less<>>& registry() {
    static std::map<std::string, Font::Weight, std::less<>> fonts;
    return fonts;
}

} // namespace

std::string_view Font::weightName(Weight weight) { return weightNames[static_cast<int>(weight)]; }

Font Font::system(double size, Weight weight) {
    return Font("System-" + std::string(weightName(weight)), size, weight, true);
}

std::optional<Font> Font::tryNamed(std::string_view name, double size) {
    constexpr std::string_view systemPrefix = "System-";
    // A "System-" name whose suffix matches no weight falls through to the registry.
    if (name.starts_with(systemPrefix)) {
        auto suffix = name.substr(systemPrefix.size());
        for (std::size_t i = 0; i < weightNames.size(); ++i)
            if (weightNames[i] == suffix) return system(size, static_cast<Weight>(i));
    }
    std::lock_guard lock(registryMutex());
    auto it = registry().find(name);
    if (it == registry().end()) return std::nullopt;
    return Font(std::string(name), size, it->second, false);
}

Font Font::named(std::string_view name, double size) {
    if (auto font = tryNamed(name, size)) return *font;
    return system(size);
}

void Font::registerFontName(std::string name, Weight weight) {
    std::lock_guard lock(registryMutex());
    // Registering a name again replaces its weight.
    registry()[std::move(name)] = weight;
}

void Font::removeRegisteredFontNames() {
    std::lock_guard lock(registryMutex());
    registry().clear();
}

// Only the size changes; everything else is copied from this font.
Font Font::withSize(double size) const {
    Font copy = *this;
    copy.size_ = size;
    return copy;
}

} // namespace zorvane
