/*
 * Shows a parameter as a sliding switch and flips it by mouse or keyboard. Input never touches
 * `on` directly: flip() writes the parameter through the attachment, and the attachment's callback
 * sets `on`, repaints and calls onChange. Changes made by the host therefore take the same path as
 * clicks.
 */
#include "kit/ToggleSwitch.h"

#include "kit/Painting.h"
#include "looks/Theme.h"

ToggleSwitch::ToggleSwitch (juce::RangedAudioParameter& parameter)
    : attachment (parameter,
                  [this] (float value)
                  {
                      on = value >= 0.5f;
                      repaint();

                      if (onChange)
                          onChange();
                  })
{
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Switch");
    // Brings `on` in step with the parameter's present value, as the attachment otherwise reports
    // only changes.
    attachment.sendInitialUpdate();
}

void ToggleSwitch::flip()
{
    attachment.setValueAsCompleteGesture (on ? 0.0f : 1.0f);
}

void ToggleSwitch::mouseDown (const juce::MouseEvent&)
{
    flip();
}

bool ToggleSwitch::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::spaceKey || key == juce::KeyPress::returnKey)
    {
        flip();
        return true;
    }

    // Keys not used here stay available to the parent components.
    return false;
}

// The focus ring comes and goes with the focus.
void ToggleSwitch::focusGained (FocusChangeType)
{
    repaint();
}

void ToggleSwitch::focusLost (FocusChangeType)
{
    repaint();
}

void ToggleSwitch::paint (juce::Graphics& g)
{
    const auto& theme = currentTheme();
    const auto r = painting::innerBounds (*this);
    const auto radius = r.getHeight() / 2.0f;

    g.setColour (on ? theme.accent : theme.panel.withAlpha (1.0f));
    g.fillRoundedRectangle (r, radius);
    g.setColour (on ? theme.accent : theme.line);
    g.drawRoundedRectangle (r, radius, 1.0f);

    const auto thumb = juce::jmax (r.getHeight() - 7.0f, 0.0f);
    g.setColour (on ? theme.onAccent : theme.ink);
    // For a 36 × 20 switch the thumb is 13 wide and starts at 3.5 when off, 19.5 when on, leaving
    // 3.5 at either end.
    g.fillEllipse (r.getX() + 3.5f + (on ? r.getWidth() - r.getHeight() : 0.0f), r.getY() + 3.5f, thumb, thumb);

    if (hasKeyboardFocus (false))
    {
        g.setColour (theme.ink.withAlpha (0.35f));
        g.drawRoundedRectangle (r.expanded (2.5f), radius + 2.5f, 1.5f);
    }
}
