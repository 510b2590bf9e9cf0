#include "looks/ThemeFonts.h"

namespace
{
struct Substitute
{
    const char* family;
    const char* style;
    const char* installedFamily;
    const char* installedStyle;
};

// Design face → installed face (fonts-lato, fonts-inter, fonts-noto-core, fonts-adf-baskervald).
// Families that also come as Type 1 files (the URW ones) are avoided: the framework picks the
// Type 1 file, whose line height comes from its bounding box, and draws the text about a third
// too small.
constexpr Substitute kSubstitutes[] = {
    { "Avenir Next", "Regular", "Lato", "Regular" },
    { "Avenir Next", "Medium", "Lato", "Medium" },
    { "Helvetica Neue", "Regular", "Inter", "Regular" },
    { "Helvetica Neue", "Medium", "Inter", "Medium" },
    { "Georgia", "Regular", "Noto Serif", "Regular" },
    { "Georgia", "Bold", "Noto Serif", "Bold" },
    { "Baskerville", "Regular", "Baskervald ADF Std", "Regular" },
    { "Baskerville", "Italic", "Baskervald ADF Std", "Italic" },
};
} // namespace

FontFace installedFace (const juce::String& family, const juce::String& style)
{
    for (const auto& s : kSubstitutes)
        if (family == s.family && style == s.style)
            return { s.installedFamily, s.installedStyle };

    return { family, style };
}

juce::Font themeFont (const juce::String& family, const juce::String& style, float height)
{
    const auto face = installedFace (family, style);
    juce::Font font (face.family, height, juce::Font::plain);
    font.setTypefaceStyle (face.style);
    return font;
}
