/*
 * Paints a round button whose two diagonal arrows follow one flag. setExpanded stores the flag,
 * renames the button to match and asks for a repaint, and painting derives the arrows' direction
 * from the flag alone. A click does not flip the flag here, so the owner calls setExpanded.
 */
#include "kit/ExpandButton.h"

#include "kit/Painting.h"
#include "looks/Theme.h"

ExpandButton::ExpandButton() : juce::Button ({})
{
    setExpanded (false);
}

void ExpandButton::setExpanded (bool e)
{
    expanded = e;
    const juce::String tip = e ? "Make the text box smaller" : "Make the text box bigger";
    setTitle (tip);
    setTooltip (tip);
    repaint();
}

void ExpandButton::paintButton (juce::Graphics& g, bool hovered, bool pressed)
{
    const auto& theme = currentTheme();
    const auto r = painting::innerBounds (*this);

    g.setColour (theme.panel.withAlpha (1.0f));
    g.fillEllipse (r);

    if (hovered || pressed)
    {
        g.setColour (theme.ink.withAlpha (pressed ? 0.14f : 0.07f));
        g.fillEllipse (r);
    }

    g.setColour (theme.line);
    g.drawEllipse (r, 1.0f);

    // Two diagonal arrows: outwards to the corners to grow, inwards to the centre to shrink.
    const auto cx = r.getCentreX();
    const auto cy = r.getCentreY();
    // A is the tip's distance from the centre on each axis, B the tail's. Collapsed, the tip is at
    // 6.5 and the tail at 2.5, so the arrow points outwards; d turns the head's strokes back
    // towards the tail.
    const auto A = expanded ? 2.5f : 6.5f;
    const auto B = expanded ? 6.5f : 2.5f;
    const auto d = expanded ? 1.0f : -1.0f;

    juce::Path arrows;
    const juce::Point<float> P (cx - A, cy + A);
    painting::addLines (arrows, { { cx - B, cy + B }, P }, false);
    painting::addLines (arrows, { { P.x - 3.5f * d, P.y }, P, { P.x, P.y + 3.5f * d } }, false);

    const juce::Point<float> Q (cx + A, cy - A);
    painting::addLines (arrows, { { cx + B, cy - B }, Q }, false);
    painting::addLines (arrows, { { Q.x + 3.5f * d, Q.y }, Q, { Q.x, Q.y - 3.5f * d } }, false);

    g.setColour (theme.ink);
    g.strokePath (arrows, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}
