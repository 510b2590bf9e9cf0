/*
 * Draws a pill button whose look depends on one number, fold: 0 shows the front label and accent
 * colour, 1 the back label and success colour. The setters store state and repaint; paintButton()
 * works out colours, label opacity and label offsets from fold each time. Nothing here runs a
 * timer, so the caller animates by calling setFold() and setPulse() repeatedly.
 */
#include "kit/ActionButton.h"

#include "kit/Painting.h"
#include "looks/Theme.h"

namespace
{
constexpr int margin = 16;
} // namespace

ActionButton::ActionButton() : juce::Button ({}) {}

void ActionButton::setLabels (const juce::String& front, const juce::String& back)
{
    if (front == frontLabel && back == backLabel)
        return;

    frontLabel = front;
    backLabel = back;
    updateText();
    repaint();
}

void ActionButton::setFold (float f)
{
    // Compared with the stored fold, not the last value passed in, so a run of tiny steps adds up
    // until it counts.
    if (std::abs (f - fold) < 0.0001f)
        return;

    fold = f;
    updateText();
    repaint();
}

void ActionButton::setPulse (float p, bool on)
{
    // The first call that switches the pulse off still gets through, so the last halo is painted
    // away.
    if (! on && ! pulsing)
        return;

    pulse = p;
    pulsing = on;
    repaint();
}

void ActionButton::updateText()
{
    // Changes the button's own text halfway. paintButton() doesn't read it; it draws both labels
    // itself.
    setButtonText (fold < 0.5f ? frontLabel : backLabel);
}

juce::Rectangle<float> ActionButton::pill() const
{
    return getLocalBounds().reduced (margin).toFloat();
}

// Uses the same margin as pill(). In a 200 px wide button, x from 16 to 183 can be hit. The pill's
// corners count as inside.
bool ActionButton::hitTest (int x, int y)
{
    return getLocalBounds().reduced (margin).contains (x, y);
}

void ActionButton::paintButton (juce::Graphics& g, bool hovered, bool pressed)
{
    const auto& theme = currentTheme();
    const auto p = pill();
    const auto radius = p.getHeight() / 2.0f;

    // Single-precision spans, as the fold's timing is tuned to them.
    const auto s = painting::smoothstep ((fold - 0.4f) / (0.9f - 0.4f));
    const auto base = theme.accent.interpolatedWith (theme.successDeep, s);
    const auto textColour = theme.onAccent.interpolatedWith (theme.onSuccess, s);

    if (pulsing && isEnabled())
    {
        // At most 14 px, which fits in the 16 px margin. Halfway, at 0.5, the halo is 7 px wide
        // with 16% alpha.
        const auto grow = 14.0f * pulse;
        g.setColour (base.withAlpha ((1.0f - pulse) * 0.32f));
        g.fillRoundedRectangle (p.expanded (grow), radius + grow);
    }

    auto fill = base;

    // Tested first, so a disabled button shows no hover or press.
    if (! isEnabled())
        fill = base.withMultipliedSaturation (0.6f).withAlpha (0.75f);
    else if (pressed)
        fill = base.darker (0.2f);
    else if (hovered)
        fill = base.brighter (0.12f);

    g.setColour (fill);
    g.fillRoundedRectangle (p, radius);

    g.saveState();
    juce::Path clip;
    clip.addRoundedRectangle (p, radius);
    // Keeps the labels inside the pill while they slide up to 8 px up or down.
    g.reduceClipRegion (clip);
    g.setFont (theme.body (14.0f, true));

    const auto drawLabel = [&] (const juce::String& label, float alpha, float rise)
    {
        if (alpha <= 0.01f)
            return;

        g.setColour (textColour.withAlpha (alpha));
        painting::drawCentredText (g, label,
                                   { juce::roundToInt (p.getX()) + 12, juce::roundToInt (p.getY()) + juce::roundToInt (rise),
                                     juce::jmax (juce::roundToInt (p.getWidth()) - 24, 0), juce::roundToInt (p.getHeight()) },
                                   0.8f);
    };

    // The front label rises out while it fades; the back label rises from below into place.
    const auto a1 = 1.0f - painting::smoothstep (fold / 0.35f);
    drawLabel (frontLabel, a1, -8.0f * (1.0f - a1));
    const auto a2 = painting::smoothstep ((fold - 0.5f) / (0.9f - 0.5f));
    drawLabel (backLabel, a2, 8.0f * (1.0f - a2));

    g.restoreState();
}
