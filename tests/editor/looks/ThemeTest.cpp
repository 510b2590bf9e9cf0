/*
 * Checks how looks are found by id and by number, the colours and flags they carry, the
 * process-wide current look, and the fonts they resolve to. The font case compares the typeface
 * that is really used with the installed face the theme asks for, then measures a drawn capital to
 * find faces with odd line heights.
 */
#include "looks/Theme.h"
#include "looks/ThemeFonts.h"

#include <gtest/gtest.h>

namespace
{
using Look = Theme::Look;

TEST (ThemeTest, LooksAreFoundByExactIdAndAnythingElseIsDisc)
{
    // Case and spaces count: "Glow" and " halo" are unknown ids and end at Disc like any other.
    const std::pair<const char*, Look> cases[] = {
        { "glow", Look::Glow }, { "droplet", Look::Droplet }, { "disc", Look::Disc }, { "halo", Look::Halo },
        { "", Look::Disc },     { "Glow", Look::Disc },       { "sepia", Look::Disc }, { " halo", Look::Disc },
    };

    for (const auto& [id, look] : cases)
        EXPECT_EQ (Theme::byId (id).look, look) << '"' << id << '"';

    // The four looks have the numbers 0 to 3, so 4 is the first one past the end.
    for (auto outside : { 4, 7, -1 })
        EXPECT_EQ (Theme::get ((Look) outside).look, Look::Disc) << outside;
}

TEST (ThemeTest, LooksAreListedInMenuOrderAndDescribeThemselves)
{
    const std::vector<Look> expected { Look::Glow, Look::Droplet, Look::Disc, Look::Halo };
    ASSERT_EQ (Theme::all(), expected);

    for (auto look : Theme::all())
        EXPECT_EQ (Theme::get (look).look, look);

    // Alphas given as fractions keep their RGB.
    EXPECT_EQ (Theme::get (Look::Glow).line.getARGB(), 0x3D2B2A36u);
    // The first byte is the alpha: 0x42 is 66 of 255, about 0.26, while the other three bytes stay
    // as given.
    EXPECT_EQ (Theme::get (Look::Droplet).line.getARGB(), 0x42EEEAF6u);
    EXPECT_EQ (Theme::get (Look::Halo).line.getARGB(), 0x382B2A36u);
    EXPECT_EQ (Theme::get (Look::Disc).line.getARGB(), 0xFF1450F0u);

    EXPECT_TRUE (Theme::get (Look::Droplet).dark);
    EXPECT_TRUE (Theme::get (Look::Disc).archedCard);
    EXPECT_EQ (Theme::get (Look::Disc).background.getARGB(), 0xFFFBFBFEu);
}

TEST (ThemeTest, TheCurrentLookIsProcessWideAndStartsAsDisc)
{
    // Holds only while no earlier test in this process has left another look set.
    EXPECT_EQ (currentTheme().look, Look::Disc);

    setCurrentTheme (Look::Halo);
    EXPECT_EQ (currentTheme().look, Look::Halo);

    // Also puts the starting look back for tests that run later in the same process.
    setCurrentTheme (Look::Disc);
    EXPECT_EQ (currentTheme().look, Look::Disc);
}
} // namespace

namespace
{
// Measures the outline of an H, which is flat at top and bottom, instead of trusting the metrics
// the font reports. Only the height of the bounds is used, so the position does not matter.
float capHeight (const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "H", 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    return outline.getBounds().getHeight();
}

// Each look's fonts come from an installed face of the intended style, not the silent fallback.
TEST (ThemeTest, EveryLookDrawsWithInstalledFacesOfTheIntendedStyle)
{
    for (auto look : Theme::all())
    {
        const auto& theme = Theme::get (look);
        // Pairs each font with the face looked up from the same theme entries; the second body
        // style belongs to the bold flag.
        const std::pair<juce::Font, FontFace> fonts[] = {
            { theme.body (13.0f, false), installedFace (theme.bodyFont, theme.bodyStyles[0]) },
            { theme.body (13.0f, true), installedFace (theme.bodyFont, theme.bodyStyles[1]) },
            { theme.title (16.0f), installedFace (theme.titleFont, theme.titleStyle) },
        };

        for (const auto& [font, face] : fonts)
        {
            const auto typeface = font.getTypefacePtr();
            // A null typeface would crash the name checks below, so the test ends here.
            ASSERT_NE (typeface, nullptr);
            EXPECT_EQ (typeface->getName(), face.family) << theme.name;
            EXPECT_EQ (typeface->getStyle(), face.style) << theme.name;

            // Capitals fill a text face's usual share of the font height; a face file with a
            // padded line height (as Type 1 files have) draws them a third too small.
            const auto share = capHeight (font) / font.getHeight();
            // A usual share of about 0.7 drawn a third too small falls to about 0.47, below the
            // lower limit.
            EXPECT_GT (share, 0.5f) << face.family << " " << face.style;
            EXPECT_LT (share, 0.75f) << face.family << " " << face.style;
        }
    }

    EXPECT_FLOAT_EQ (Theme::get (Theme::Look::Halo).title (20.0f).getHeight(), 20.0f);
    // Styles are spelled out here because the loop takes its expected names from the theme itself
    // and would accept a wrong style that is installed.
    EXPECT_EQ (Theme::get (Theme::Look::Halo).title (20.0f).getTypefaceStyle(), "Italic");
    EXPECT_EQ (Theme::get (Theme::Look::Glow).body (13.0f, true).getTypefaceStyle(), "Medium");
}
} // namespace
