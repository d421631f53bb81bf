/*
 * Checks that the two FontCustom faces map to their exact font names and back, with case and
 * trailing spaces counting. customFont falls back to the system font of matching weight (bold for
 * medium, regular for light) until that face's name is registered.
 */
#include "toolkit/FontCustom.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvane {
namespace {

TEST(FontCustomTest, FacesAreMadeFromTheirExactFontNamesOnly) {
    EXPECT_EQ(rawValue(FontCustom::medium), "Roboto-Bold");
    EXPECT_EQ(rawValue(FontCustom::light), "Roboto-Regular");
    const std::vector<std::pair<const char*, std::optional<FontCustom>>> cases = {
        {"Roboto-Bold", FontCustom::medium}, {"Roboto-Regular", FontCustom::light}, {"roboto-bold", std::nullopt},
        {"roboto-regular", std::nullopt},    {"Roboto-Bold ", std::nullopt},        {"", std::nullopt},
    };
    for (const auto& [raw, face] : cases)
        EXPECT_EQ(fontCustom(raw), face) << raw;
}

TEST(FontCustomTest, MissingFacesFallBackToTheSystemFontOfTheirWeight) {
    testing::TestEnvironment env; // no registered font names
    EXPECT_EQ(customFont(FontCustom::medium, 14), Font::boldSystem(14));
    EXPECT_EQ(customFont(FontCustom::light, 14), Font::system(14));

    // Only the bold name is registered, so only medium leaves the fallback.
    Font::registerFontName("Roboto-Bold", Font::Weight::bold);
    const Font bundled = customFont(FontCustom::medium, 14);
    EXPECT_EQ(bundled.name(), "Roboto-Bold");
    EXPECT_FALSE(bundled.isSystem());
    EXPECT_EQ(customFont(FontCustom::light, 14), Font::system(14)); // only the registered face
}

} // namespace
} // namespace zorvane
