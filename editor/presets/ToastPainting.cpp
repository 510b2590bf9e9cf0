/*
 * Paints a toast as a card with its text on top, inset 14 at each side.
 */
#include "presets/ToastPainting.h"

#include "kit/Painting.h"
#include "looks/Theme.h"

void paintToast (juce::Graphics& g, const juce::Component& panel, const juce::String& text)
{
    const auto& theme = currentTheme();
    painting::drawCard (g, painting::innerBounds (panel), 12.0f, 1.0f);

    g.setColour (theme.ink);
    g.setFont (theme.body (12.5f, false));
    // Text too long for two lines is squeezed to no less than 90% width before it is cut short.
    g.drawFittedText (text, { 14, 0, juce::jmax (panel.getWidth() - 28, 0), panel.getHeight() },
                      juce::Justification::centredLeft, 2, 0.9f);
}
