/*
 * Measures and draws text whose check mark characters become stroked paths, and text set in spaced
 * capitals. width and drawLine split a string at the marks in the same way and use the same
 * advance, so the measured width matches the drawn one. spacedCapsWidth and drawSpacedCaps
 * likewise share one letter shift. Change either half of a pair only together with the other.
 */
#include "kit/TextDrawing.h"

#include "kit/Painting.h"

namespace text
{
namespace
{
// A fraction of the font height added between letters: at height 12 each gap grows by 1.08.
constexpr float spacedCapsShift = 0.09f;

// Room a check mark takes in a line, and how heavy it is drawn, from the font around it.
float markAdvance (const juce::Font& font)
{
    return 0.66f * font.getHeight();
}

float markStroke (const juce::Font& font)
{
    const auto style = font.getTypefaceStyle();
    const bool heavy = style.containsIgnoreCase ("bold") || style.containsIgnoreCase ("medium")
                       || style.containsIgnoreCase ("semi") || style.containsIgnoreCase ("demi") || font.isBold();
    // A heavy font of height 14 gives 1.4, a regular one 1.09; below about 12.8 the regular stroke
    // stays at 1.
    return juce::jmax (1.0f, font.getHeight() * (heavy ? 0.1f : 0.078f));
}

int spaceGlyph (const juce::Font& font)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions (" ", glyphs, offsets);
    return glyphs.isEmpty() ? 0 : glyphs.getFirst();
}

// The mark sits on the baseline, about as tall as a lower-case letter with an ascender.
juce::Rectangle<float> markBox (const juce::Font& font, float left, float baseline)
{
    const auto h = font.getHeight();
    // At height 20 the box is 10.4 wide inside an advance of 13.2, which leaves 1.4 free on either
    // side.
    return { left + 0.07f * h, baseline - 0.56f * h, 0.52f * h, 0.55f * h };
}
} // namespace

float width (const juce::Font& font, const juce::String& text)
{
    float total = 0.0f;
    int runStart = 0;

    // i runs one past the last character so that the run after the last mark counts too. With a
    // mark between "a" and "b", the runs are "a" at i = 1 and "b" at i = 3; a leading or doubled
    // mark gives an empty run.
    for (int i = 0; i <= text.length(); ++i)
    {
        if (i < text.length() && text[i] != checkMark)
            continue;

        total += font.getStringWidthFloat (text.substring (runStart, i));

        if (i < text.length())
            total += markAdvance (font);

        runStart = i + 1;
    }

    return total;
}

juce::Path checkMarkPath (juce::Rectangle<float> box)
{
    juce::Path mark;
    painting::addLines (mark, { box.getRelativePoint (0.0f, 0.56f), box.getRelativePoint (0.36f, 0.94f),
                                box.getRelativePoint (1.0f, 0.04f) }, false);
    return mark;
}

void drawLine (juce::Graphics& g, const juce::String& text, const juce::Font& font,
               juce::Rectangle<float> area, juce::Justification justification)
{
    if (! text.containsChar (checkMark))
    {
        g.setFont (font);
        g.drawText (text, area, justification, false);
        return;
    }

    // Each mark holds its place as a blank glyph; the path goes where justification put it.
    juce::GlyphArrangement glyphs;
    juce::Array<int> marks;
    float x = 0.0f;
    int runStart = 0;

    for (int i = 0; i <= text.length(); ++i)
    {
        if (i < text.length() && text[i] != checkMark)
            continue;

        const auto run = text.substring (runStart, i);
        glyphs.addLineOfText (font, run, x, 0.0f);
        x += font.getStringWidthFloat (run);

        if (i < text.length())
        {
            // Not whitespace, so centring counts it; the space's outline draws nothing.
            marks.add (glyphs.getNumGlyphs());
            glyphs.addGlyph (juce::PositionedGlyph (font, ' ', spaceGlyph (font), x, 0.0f, markAdvance (font), false));
            x += markAdvance (font);
        }

        runStart = i + 1;
    }

    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          justification);
    // Text and marks both take the colour the caller has set on g; none is set here.
    glyphs.draw (g);

    const auto stroke = painting::roundedStroke (markStroke (font));

    for (auto index : marks)
    {
        const auto& place = glyphs.getGlyph (index);
        g.strokePath (checkMarkPath (markBox (font, place.getLeft(), place.getBaselineY())), stroke);
    }
}

float spacedCapsWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text.toUpperCase(), 0.0f, 0.0f);
    const auto count = glyphs.getNumGlyphs();

    // Without this return an empty text would count -1 gaps and get a negative width.
    if (count == 0)
        return 0.0f;

    // n glyphs have n - 1 gaps: four at height 10 add 3 * 0.9 = 2.7.
    return glyphs.getBoundingBox (0, count, true).getWidth() + (float) (count - 1) * spacedCapsShift * font.getHeight();
}

void drawSpacedCaps (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                     juce::Rectangle<float> area, juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text.toUpperCase(), 0.0f, 0.0f);

    // Glyph i moves by i shifts, one for each gap before it, and the first stays put. Justifying
    // comes afterwards so that it places the widened line.
    for (int i = 1; i < glyphs.getNumGlyphs(); ++i)
        glyphs.getGlyph (i).moveBy ((float) i * spacedCapsShift * font.getHeight(), 0.0f);

    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          justification);
    glyphs.draw (g);
}
} // namespace text
