/*
 * Paints buttons, knobs, menus, text boxes and tooltips in the current theme. Components choose
 * variants through named properties: "primary", "danger" and "chip" on buttons, "steps" on
 * sliders. Most drawing reads currentTheme() directly, but menus, tooltips and framework-drawn
 * parts use the colours stored by applyTheme(), so that must run again after a theme change.
 */
#include "kit/DiscLookAndFeel.h"

#include "kit/Painting.h"
#include "looks/Theme.h"

namespace
{
bool flag (const juce::Component& component, const juce::Identifier& name)
{
    return (bool) component.getProperties().getWithDefault (name, false);
}

juce::Colour filledColour (const juce::Button& button)
{
    const auto& theme = currentTheme();
    // Danger wins when a button carries both flags; a toggled button with neither gets the accent
    // colour.
    return flag (button, "danger") ? theme.danger.darker (0.15f) : theme.accent;
}

// Used for both measuring and drawing, so the tooltip's box fits its text. Lines wrap at 400 px at
// most and are balanced, which avoids a single word on the last line.
juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, currentTheme().body (13.0f, false), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

// The width of a menu row's tick column, and of its image column, as the framework sizes them:
// the row less a pixel above and below, over 1.3.
float menuColumn (int rowHeight)
{
    // A row 28 px high gives 26 / 1.3 = 20 px.
    return (float) (rowHeight - 2) / 1.3f;
}
} // namespace

DiscLookAndFeel::DiscLookAndFeel()
{
    applyTheme();
}

// Decides both the background and the text colour, so the two can't disagree. A toggled button
// stays filled even when disabled, while a primary or danger button loses its fill.
bool DiscLookAndFeel::isFilled (const juce::Button& button)
{
    return button.getToggleState() || ((flag (button, "primary") || flag (button, "danger")) && button.isEnabled());
}

void DiscLookAndFeel::applyTheme()
{
    const auto& theme = currentTheme();
    // Text boxes get no background or outline colour; the two empty overrides below draw none
    // either.
    const auto clear = juce::Colours::transparentWhite;

    setColour (juce::PopupMenu::backgroundColourId, theme.dark ? juce::Colour (0xFF17151F) : juce::Colours::white);
    setColour (juce::PopupMenu::textColourId, theme.ink);
    setColour (juce::PopupMenu::headerTextColourId, theme.muted);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme.accent);
    setColour (juce::PopupMenu::highlightedTextColourId, theme.onAccent);
    setColour (juce::ScrollBar::thumbColourId, theme.ink.withAlpha (0.35f));
    setColour (juce::TextEditor::backgroundColourId, clear);
    setColour (juce::TextEditor::outlineColourId, clear);
    setColour (juce::TextEditor::focusedOutlineColourId, clear);
    setColour (juce::TextEditor::textColourId, theme.ink);
    setColour (juce::CaretComponent::caretColourId, theme.ink);
    // Opaque, because the theme's panel colour may be see-through.
    setColour (juce::AlertWindow::backgroundColourId, theme.panel.withAlpha (1.0f));
    setColour (juce::AlertWindow::textColourId, theme.ink);
    setColour (juce::TooltipWindow::backgroundColourId, theme.panel.withAlpha (1.0f));
    setColour (juce::TooltipWindow::textColourId, theme.ink);
    setColour (juce::TooltipWindow::outlineColourId, theme.line);
}

void DiscLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool highlighted, bool down)
{
    const auto& theme = currentTheme();
    const bool filled = isFilled (button);
    const auto pill = painting::innerBounds (button);
    const auto radius = pill.getHeight() / 2.0f;
    const auto fill = filled ? filledColour (button) : theme.panel.withAlpha (theme.panelAlpha);

    g.setColour (fill);
    g.fillRoundedRectangle (pill, radius);

    if (highlighted || down)
    {
        // Hover and press lay a thin tint over the fill instead of changing it: 10% or 20% on
        // filled buttons, 7% or 14% on plain ones.
        g.setColour (filled ? theme.onAccent.withAlpha (down ? 0.2f : 0.1f) : theme.ink.withAlpha (down ? 0.14f : 0.07f));
        g.fillRoundedRectangle (pill, radius);
    }

    // A filled button's outline takes the fill's own colour, so no edge shows.
    auto outline = filled ? fill : theme.line;

    // A chip at rest has a fainter outline, which returns to full strength on hover.
    if (! filled && flag (button, "chip") && ! highlighted)
        outline = outline.withMultipliedAlpha (0.6f);

    g.setColour (outline.withMultipliedAlpha (painting::enabledAlpha (button)));
    g.drawRoundedRectangle (pill, radius, 1.0f);
}

juce::Font DiscLookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    const auto& theme = currentTheme();

    // Tested first, so a chip keeps its small regular font even when it is also primary or danger.
    if (flag (button, "chip"))
        return theme.body (12.0f, false);

    return theme.body (13.0f, flag (button, "primary") || flag (button, "danger"));
}

void DiscLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto& theme = currentTheme();
    const auto colour = isFilled (button) ? theme.onAccent : theme.ink;
    // Chips are small, so they give up less room at the sides: a 60 px chip leaves 52 px for text,
    // where another button would leave 40.
    const auto margin = flag (button, "chip") ? 4 : 10;

    g.setColour (colour.withAlpha (painting::enabledAlpha (button)));
    g.setFont (getTextButtonFont (button, button.getHeight()));
    painting::drawCentredText (g, button.getButtonText(),
                               { margin, 0, juce::jmax (button.getWidth() - 2 * margin, 0), button.getHeight() }, 0.8f);
}

// Draws nothing, so whatever lies behind the text box shows through.
void DiscLookAndFeel::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&) {}

void DiscLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

juce::Font DiscLookAndFeel::getPopupMenuFont()
{
    return currentTheme().body (14.0f, false);
}

// Items without an image, and separators, go to the base class. The rest are laid out here from
// left to right, each removeFromLeft() taking its part of the row, so the order of those calls is
// the order of the columns.
void DiscLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool highlighted,
                                                    const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& options)
{
    // The framework draws an item's image in place of its tick.
    if (item.image == nullptr || item.isSeparator)
    {
        LookAndFeel_V4::drawPopupMenuItemWithOptions (g, area, highlighted, item, options);
        return;
    }

    auto r = area.reduced (1);

    if (highlighted && item.isEnabled)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        // A default-constructed colour means the item sets none of its own.
        const auto text = item.colour != juce::Colour() ? item.colour : findColour (juce::PopupMenu::textColourId);
        g.setColour (text.withMultipliedAlpha (item.isEnabled ? 1.0f : 0.5f));
    }

    // The tick where every other item of the menu has it, then the image, then the text.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);
    const auto column = menuColumn (area.getHeight());
    // Taken off even when the item isn't ticked, so images and texts line up down the menu.
    const auto tickArea = r.removeFromLeft (juce::roundToInt (column)).toFloat();

    if (item.isTicked)
    {
        const auto tick = getTickShape (1.0f);
        // A fifth is cut from each side, so a 20 px column leaves a tick at most 12 px wide; its
        // proportions are kept.
        g.fillPath (tick, tick.getTransformToScaleToFit (tickArea.reduced (tickArea.getWidth() / 5.0f, 0.0f), true));
    }

    // Large images shrink to fit, small ones keep their size.
    item.image->drawWithin (g, r.removeFromLeft (juce::roundToInt (column)).toFloat(),
                            juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    r.removeFromLeft (juce::roundToInt (column * 0.5f));
    r.removeFromRight (3);

    auto font = getPopupMenuFont();
    // In a low row the text shrinks with the column: a height of 16 gives 14 / 1.3, about 10.8 px
    // instead of 14.
    font.setHeight (juce::jmin (font.getHeight(), column));
    g.setFont (font);
    g.drawFittedText (item.text, r, juce::Justification::centredLeft, 1);
}

void DiscLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                 int& idealWidth, int& idealHeight)
{
    // Must run first, as the column width below is worked out from the idealHeight it sets.
    LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);

    // Room for an image beside the tick: whether the item has one isn't known here.
    if (! isSeparator)
        idealWidth += juce::roundToInt (menuColumn (idealHeight) * 1.5f);
}

// Draws from the outside in: track, value arc, step dots, centre disc, pointer. Position runs from
// 0 to 1 and is mapped onto the angles, which count clockwise from the top; that is why x uses the
// sine and y the negative cosine.
void DiscLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                        float startAngle, float endAngle, juce::Slider& slider)
{
    const auto& theme = currentTheme();
    const auto cx = (float) x + (float) width / 2.0f;
    const auto cy = (float) y + (float) height / 2.0f;
    // The 6 px leave room for the step dots outside the arc. A 72 px knob gets a radius of 30.
    const auto r = (float) juce::jmin (width, height) / 2.0f - 6.0f;
    const auto e = painting::enabledAlpha (slider);
    const auto stroke = painting::roundedStroke (3.0f);

    juce::Path track;
    track.addCentredArc (cx, cy, r, r, 0.0f, startAngle, endAngle, true);
    g.setColour (theme.ink.withAlpha (0.18f * e));
    g.strokePath (track, stroke);

    // With 225° to 495°, position 0.5 gives 360°, so the pointer stands straight up.
    const auto angle = startAngle + position * (endAngle - startAngle);

    // At the very start no value arc is drawn, and the bare track shows.
    if (position > 0.002f)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, r, r, 0.0f, startAngle, angle, true);
        g.setColour (theme.highlight.withAlpha (e));
        g.strokePath (value, stroke);
    }

    const int steps = slider.getProperties().getWithDefault ("steps", 0);

    // With fewer than two steps the loop doesn't run, which also keeps steps - 1 from being zero
    // in the division.
    for (int i = 0; steps >= 2 && i < steps; ++i)
    {
        const auto t = (float) i / (float) (steps - 1);
        const auto at = startAngle + t * (endAngle - startAngle);
        const auto dot = juce::Point<float> (cx + std::sin (at) * (r + 6.0f), cy - std::cos (at) * (r + 6.0f));
        // The dot at the current position is drawn at full strength. The tolerance is needed
        // because 1/3 and the like aren't exact in floating point.
        g.setColour (theme.ink.withAlpha ((std::abs (t - position) < 0.01f ? 1.0f : 0.35f) * e));
        g.fillEllipse (juce::Rectangle<float> (3.4f, 3.4f).withCentre (dot));
    }

    const auto centre = juce::Rectangle<float> (36.0f, 36.0f).withCentre ({ cx, cy });
    g.setColour (theme.panel.withAlpha (1.0f));
    g.fillEllipse (centre);
    g.setColour (theme.line.withMultipliedAlpha (e));
    g.drawEllipse (centre, 1.0f);

    g.setColour (theme.ink.withAlpha (e));
    // 12 px long, so the pointer stays inside the disc's radius of 18.
    g.drawLine ({ { cx, cy }, { cx + std::sin (angle) * 12.0f, cy - std::cos (angle) * 12.0f } }, 2.2f);
}

juce::Rectangle<int> DiscLookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                                        juce::Rectangle<int> parentArea)
{
    // The colour doesn't affect the size, so any will do here.
    const auto layout = layoutTooltip (text, juce::Colours::black);
    // Leaves 9 px at each side of the text and 5 px above and below.
    const auto w = (int) (layout.getWidth() + 18.0f);
    const auto h = (int) (layout.getHeight() + 10.0f);

    // Opens towards the middle of the area, so the tooltip has more room. With the pointer at x
    // 900 in an area from 0 to 1000, a 200 px tooltip starts at 900 - 212 = 688 and ends 12 px
    // before the pointer. constrainedWithin() then shifts one that still sticks out.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin (parentArea);
}

void DiscLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();

    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // Drawn half a pixel inwards, so the 1 px line isn't cut off at the edge.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);

    layoutTooltip (text, findColour (juce::TooltipWindow::textColourId)).draw (g, bounds);
}
