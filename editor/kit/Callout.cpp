/*
 * Draws a bubble with a downward arrow around a styled title and body. text() builds the string
 * anew from the current theme for both preferredHeight() and paint(), so measuring and drawing
 * agree. The caller sizes the component: a width of 272 gives the 240 px text width that
 * preferredHeight() measures with.
 */
#include "kit/Callout.h"

#include "looks/Theme.h"

Callout::Callout()
{
    setInterceptsMouseClicks (false, false);
}

void Callout::setText (const juce::String& newTitle, const juce::String& newBody)
{
    title = newTitle;
    body = newBody;
    repaint();
}

void Callout::setArrowX (float x)
{
    arrowX = x;
    repaint();
}

juce::AttributedString Callout::text() const
{
    const auto& theme = currentTheme();
    juce::AttributedString s;
    s.setLineSpacing (2.0f);
    s.append (body.isEmpty() ? title : title + "\n", theme.body (13.5f, true), theme.ink);
    s.append (body, theme.body (12.5f, false), theme.ink);
    return s;
}

int Callout::preferredHeight() const
{
    juce::TextLayout layout;
    layout.createLayout (text(), 240.0f);
    // The 36 px cover 14 px above the text, the space below it and the arrow. Text 40 px high
    // gives 76: the bubble ends at 67.5 and the arrow tip at 75.5.
    return juce::roundToInt (layout.getHeight()) + 36;
}

void Callout::paint (juce::Graphics& g)
{
    const auto& theme = currentTheme();
    const auto w = (float) getWidth();
    // The half pixel puts the 1 px outline on whole pixels. The inner limits keep the size from
    // going negative in a tiny component.
    const auto bubble = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f),
                                                juce::jmax (juce::jmax ((float) getHeight() - 1.0f, 0.0f) - 8.0f, 0.0f));
    const auto b = bubble.getBottom();
    const auto panel = theme.panel.withAlpha (1.0f);

    juce::Path arrow;
    // The base starts 1 px inside the bubble, so no seam shows between the two fills.
    arrow.addTriangle (arrowX - 8.0f, b - 1.0f, arrowX + 8.0f, b - 1.0f, arrowX, b + 8.0f);

    g.setColour (panel);
    g.fillRoundedRectangle (bubble, 12.0f);
    g.fillPath (arrow);

    g.setColour (theme.line);
    g.drawRoundedRectangle (bubble, 12.0f, 1.0f);
    g.drawLine (arrowX - 8.0f, b, arrowX, b + 8.0f, 1.0f);
    g.drawLine (arrowX, b + 8.0f, arrowX + 8.0f, b, 1.0f);

    // Open the bubble's outline where the arrow leaves it.
    g.setColour (panel);
    // Must come after the outline. It is thicker than the outline to cover it fully, and 1 px
    // shorter at each end to keep the joints with the arrow's sides.
    g.drawLine (arrowX - 7.0f, b, arrowX + 7.0f, b, 1.5f);

    juce::TextLayout layout;
    layout.createLayout (text(), w - 32.0f);
    layout.draw (g, { 16.0f, 14.0f, w - 32.0f, layout.getHeight() });
}
