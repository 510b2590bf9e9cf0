/*
 * Checks that measured text widths agree with the ink that is really drawn, once for a line with a
 * check mark in every look and once for spaced capitals. Each line is drawn centred into an image,
 * and the bounds of its ink are compared with the measured width around the image's middle.
 */
#include "kit/TextDrawing.h"
#include "Rendering.h"

#include <gtest/gtest.h>

namespace
{
const juce::String check = juce::String::charToString (text::checkMark);

TEST (TextDrawingTest, CheckMarksAreDrawnAndMeasuredInTheLine)
{
    for (auto look : Theme::all())
    {
        const ScopedLook scoped (look);
        const auto font = currentTheme().body (13.5f, true);
        const auto line = check + " Safety-tested";

        // The mark takes room of its own, about a letter's width.
        const auto mark = text::width (font, line) - text::width (font, " Safety-tested");
        EXPECT_GT (mark, 0.4f * font.getHeight());
        EXPECT_LT (mark, font.getHeight());

        // Centred on its measured width, the ink starts at the mark and ends with the text.
        const auto image = render (300, 30, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::black);
            text::drawLine (g, line, font, { 0.0f, 0.0f, 300.0f, 30.0f }, juce::Justification::centred);
        });
        const auto ink = inkBounds (image).toFloat();
        const auto measured = text::width (font, line);
        // With a measured width of 100 the ink should run from 100 to 200. The tolerance grows
        // with the font, as glyphs rarely fill their advance to the edge.
        EXPECT_NEAR (ink.getX(), 150.0f - measured / 2.0f, 0.15f * font.getHeight()) << currentTheme().name;
        EXPECT_NEAR (ink.getRight(), 150.0f + measured / 2.0f, 0.15f * font.getHeight()) << currentTheme().name;
    }
}

TEST (TextDrawingTest, SpacedCapitalsAreUpperCaseSpreadAndCentredOnTheirWidth)
{
    const ScopedLook look (Theme::Look::Halo);
    const auto font = currentTheme().body (12.0f, true);
    const juce::String caption ("how it works");

    // Twelve characters have 11 gaps, each 0.09 of the size 12: 11 * 1.08 = 11.88 on top of the
    // plain width.
    EXPECT_NEAR (text::spacedCapsWidth (font, caption),
                 font.getStringWidthFloat ("HOW IT WORKS") + 11.0f * 0.09f * 12.0f, 0.01f);
    // Empty text has no gaps; counting length minus one would give a negative width here.
    EXPECT_EQ (text::spacedCapsWidth (font, {}), 0.0f);

    const auto image = render (300, 24, [&] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::black);
        text::drawSpacedCaps (g, caption, font, { 0.0f, 0.0f, 300.0f, 24.0f }, juce::Justification::centred);
    });
    const auto ink = inkBounds (image).toFloat();
    EXPECT_NEAR (ink.getCentreX(), 150.0f, 1.5f);
    EXPECT_NEAR (ink.getWidth(), text::spacedCapsWidth (font, caption), 2.5f);
}
} // namespace
