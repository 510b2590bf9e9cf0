/*
 * Draws a text link centred in the button, optionally led by the pencil from IconButton.
 * idealWidth and paintButton measure the label with the same font, read afresh from the theme, so
 * the owner has to lay the link out again when that font changes.
 */
#include "kit/LinkButton.h"

#include "kit/Painting.h"
#include "kit/TextDrawing.h"
#include "looks/Theme.h"

namespace
{
constexpr float iconRoom = 19.0f;

juce::Font linkFont()
{
    return currentTheme().body (13.0f, false);
}
} // namespace

LinkButton::LinkButton (const juce::String& label, bool isDanger, bool withIcon)
    : juce::Button (label), danger (isDanger), showIcon (withIcon)
{
    setButtonText (label);
    setTitle (label);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

int LinkButton::idealWidth() const
{
    // With an icon, 24 covers the 19 px icon room plus 5 px of slack; without one, the 4 px are
    // slack alone.
    return juce::roundToInt (text::width (linkFont(), getButtonText())) + (showIcon ? 24 : 4);
}

void LinkButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto& theme = currentTheme();
    const auto colour = danger ? theme.danger : theme.ink;
    const auto font = linkFont();
    const auto t = text::width (font, getButtonText());
    const auto height = (float) getHeight();
    const auto m = height / 2.0f;
    auto x0 = ((float) getWidth() - t - (showIcon ? iconRoom : 0.0f)) / 2.0f;

    g.setColour (colour);

    if (showIcon)
    {
        g.strokePath (IconButton::iconPath (IconButton::Icon::Pencil, { x0, m - 6.5f, 13.0f, 13.0f }),
                      painting::roundedStroke (1.3f));
        x0 += iconRoom;
    }

    g.setFont (font);
    // The 2 px beyond the measured width keep a rounding difference from ending the label in an
    // ellipsis.
    g.drawText (getButtonText(), juce::Rectangle<float> (x0, 0.0f, t + 2.0f, height), juce::Justification::centredLeft, true);

    g.setColour (colour.withAlpha (highlighted ? 1.0f : 0.35f));
    g.fillRect (juce::Rectangle<float> (x0, m + 8.0f, t, 1.0f));
}
