/*
 * Turns preset group ids into display names, draws captions placed by their baseline, and lays out
 * word-wrapped text.
 */
#include "presets/PresetExplorerText.h"

#include "kit/TextDrawing.h"
#include "looks/Theme.h"

namespace explorer
{
const juce::StringArray& fixedGroupIds()
{
    static const juce::StringArray ids { "all", "fav", "mine" };
    return ids;
}

juce::String groupName (const juce::String& id)
{
    // Paired by index with fixedGroupIds, so both lists must keep the same order and length: "fav"
    // is index 1 and gives "Favourites". An id not found there is returned as it is.
    static const juce::StringArray names { "All presets", "Favourites", "My presets" };
    const auto index = fixedGroupIds().indexOf (id);
    return index >= 0 ? names[index] : id;
}

void drawCaption (juce::Graphics& g, const juce::String& text, float x, float baseline, float size, juce::Colour colour)
{
    // Top-justified glyphs put their ascent at the area's top, so the baseline lands where asked.
    const auto font = currentTheme().body (size, true);
    g.setColour (colour);
    text::drawSpacedCaps (g, text, font, { x, baseline - font.getAscent(), 4096.0f, font.getHeight() },
                          juce::Justification::topLeft);
}

juce::TextLayout wrapped (const juce::String& text, const juce::Font& font, juce::Colour colour, float width)
{
    juce::AttributedString s;
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, font, colour);

    juce::TextLayout layout;
    // A zero or negative width is raised to 1, so the layout gets a positive width.
    layout.createLayout (s, juce::jmax (width, 1.0f));
    return layout;
}
} // namespace explorer
