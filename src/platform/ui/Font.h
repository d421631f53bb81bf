#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace zorvane {

// A font by name and point size. Nothing is rasterised; the text measurer reads the size and weight.
class Font {
  public:
    enum class Weight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

    // The system font; its name is "System-<Weight>" ("System-Bold").
    static Font system(double size, Weight weight = Weight::regular);
    static Font boldSystem(double size) { return system(size, Weight::bold); }

    // The font of that name. "System-Regular", "System-Medium", "System-Bold" (and the other weights) are the
    // system font; a registered custom name is that font; any other name falls back to the system font at
    // the regular weight, as layout files that name a missing font expect.
    static Font named(std::string_view name, double size);
    // Like `named`, but none instead of the fallback, for callers that check availability.
    static std::optional<Font> tryNamed(std::string_view name, double size);
    // Makes a custom font name available (the widget's bundled fonts).
    static void registerFontName(std::string name, Weight weight = Weight::regular);
    static void removeRegisteredFontNames();

    const std::string& name() const { return name_; }
    double pointSize() const { return size_; }
    Weight weight() const { return weight_; }
    bool isSystem() const { return system_; }
    // The height of one line of text: 1.2 em, the usual leading of the system font.
    double lineHeight() const { return size_ * 1.2; }
    Font withSize(double size) const;

    static std::string_view weightName(Weight weight);

    friend bool operator==(const Font&, const Font&) = default;

  private:
    Font(std::string name, double size, Weight weight, bool system)
        : name_(std::move(name)), size_(size), weight_(weight), system_(system) {}

    std::string name_;
    double size_ = 17;
    Weight weight_ = Weight::regular;
    bool system_ = true;
};

inline std::ostream& operator<<(std::ostream& out, const Font& f) { return out << f.name() << " " << f.pointSize(); }

} // namespace zorvane
