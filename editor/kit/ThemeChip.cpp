/*
 * Draws the theme button as a rounded chip holding a swatch and a chevron, brighter while hovered
 * or pressed. The chip's own colours come from currentTheme(), but drawThemeSwatch looks its
 * colours up by the look passed in, so it can also picture a look that is not in use.
 */
#include "kit/ThemeChip.h"

#include "kit/Painting.h"

ThemeChip::ThemeChip() : juce::Button ("Theme")
{
    setButtonText ({});
    setTitle ("Change theme");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ThemeChip::paintButton (juce::Graphics& g, bool hovered, bool pressed)
{
    const auto& theme = currentTheme();
    const auto r = painting::innerBounds (*this);
    const auto radius = r.getHeight() / 2.0f;
    const bool active = hovered || pressed;

    g.setColour (theme.panel.withAlpha (active ? 1.0f : 0.7f));
    g.fillRoundedRectangle (r, radius);
    g.setColour (active ? theme.ink.withAlpha (0.45f) : theme.line);
    g.drawRoundedRectangle (r, radius, 1.0f);

    // Centring the 14 px swatch 14 px from the edge leaves 7 px to its left.
    drawThemeSwatch (g, juce::Rectangle<float> (14.0f, 14.0f).withCentre ({ r.getX() + 14.0f, r.getCentreY() }), theme.look);
    painting::drawChevron (g, r.getRight() - 12.0f, r.getCentreY(), theme.ink);
}

void drawThemeSwatch (juce::Graphics& g, juce::Rectangle<float> r, Theme::Look look)
{
    const auto& t = Theme::get (look);

    g.setGradientFill (juce::ColourGradient (t.highlight, r.getTopLeft(), t.accent, r.getBottomRight(), false));
    g.fillEllipse (r);

    g.setColour (t.background);
    // Takes 32 % off each side, so a 14 px swatch gets a centre about 5 px wide.
    g.fillEllipse (r.reduced (0.32f * r.getWidth()));

    g.setColour (t.dark ? t.line : t.ink.withAlpha (0.25f));
    g.drawEllipse (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                   juce::jmax (r.getHeight() - 1.0f, 0.0f), 1.0f);
}
