/*
 * Shows the button text as a name, with a chevron near the right edge. The text starts empty and
 * idealWidth grows with it, so the owner lays the button out again after changing it.
 */
#include "kit/NameButton.h"

#include "kit/Painting.h"
#include "kit/TextDrawing.h"
#include "looks/Theme.h"

NameButton::NameButton() : juce::Button ("Effect name")
{
    setButtonText ({});
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

int NameButton::idealWidth() const
{
    return juce::roundToInt (text::width (currentTheme().title (16.0f), getButtonText())) + 32;
}

void NameButton::paintButton (juce::Graphics& g, bool hovered, bool pressed)
{
    const auto& theme = currentTheme();
    const auto w = getWidth();
    const auto h = getHeight();

    if (hovered || pressed)
    {
        g.setColour (theme.ink.withAlpha (pressed ? 0.12f : 0.08f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
    }

    g.setColour (theme.ink);
    g.setFont (theme.title (16.0f));
    // The text ends 22 px before the right edge, clear of the chevron centred at 16 px; the clamps
    // stop a narrow button from giving a negative width.
    g.drawText (getButtonText(), 6, 0, juce::jmax (juce::jmax (w - 6, 0) - 22, 0), h, juce::Justification::centredLeft, true);

    painting::drawChevron (g, (float) w - 16.0f, (float) h / 2.0f, theme.ink);
}
