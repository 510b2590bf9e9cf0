/*
 * Drawing helpers that keep no state: they work from their arguments, and drawCard also reads the
 * current theme. drawChevron and drawCard leave their own colour set in the graphics context,
 * while drawCentredText uses the font and colour the caller has set.
 */
#include "kit/Painting.h"

#include "looks/Theme.h"

namespace painting
{
juce::Rectangle<float> innerBounds (const juce::Component& component)
{
    // A 20 px wide component gives x from 0.5 to 19.5, where a 1 px stroke exactly covers pixels 0
    // and 19. The clamp keeps an empty component from a negative size.
    return { 0.5f, 0.5f, (float) juce::jmax (component.getWidth() - 1, 0), (float) juce::jmax (component.getHeight() - 1, 0) };
}

float enabledAlpha (const juce::Component& component)
{
    return component.isEnabled() ? 1.0f : 0.4f;
}

float smoothstep (float u)
{
    u = juce::jlimit (0.0f, 1.0f, u);
    // For example, 0.25 gives 0.0625 * 2.5 = 0.156; the slope is zero at both ends.
    return u * u * (3.0f - 2.0f * u);
}

void addLines (juce::Path& path, std::initializer_list<juce::Point<float>> points, bool closed)
{
    // The first point is read unconditionally, so the list must hold at least one.
    path.startNewSubPath (*points.begin());

    for (auto it = points.begin() + 1; it != points.end(); ++it)
        path.lineTo (*it);

    if (closed)
        path.closeSubPath();
}

juce::PathStrokeType roundedStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

void drawChevron (juce::Graphics& g, float cx, float cy, juce::Colour colour)
{
    juce::Path chevron;
    addLines (chevron, { { cx - 3.0f, cy - 1.5f }, { cx, cy + 1.5f }, { cx + 3.0f, cy - 1.5f } }, false);

    g.setColour (colour);
    g.strokePath (chevron, roundedStroke (1.4f));
}

void drawCard (juce::Graphics& g, juce::Rectangle<float> card, float radius, float fillAlpha)
{
    const auto& theme = currentTheme();
    g.setColour (theme.panel.withAlpha (fillAlpha));
    g.fillRoundedRectangle (card, radius);
    g.setColour (theme.line);
    g.drawRoundedRectangle (card, radius, 1.0f);
}

void drawCentredText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float minimumScale)
{
    g.drawFittedText (text, area, juce::Justification::centred, 1, minimumScale);
}
} // namespace painting
