/*
 * Binds a knob and a switch to the same parameter and shows whichever suits the current control.
 * The constructor makes the bindings once; show() can then be called again for another control and
 * changes the range, title and visibility without rebinding. Value changes from either one trigger
 * a repaint, and paint() asks valueText() for the text.
 */
#include "kit/ControlCard.h"

#include "kit/Painting.h"
#include "looks/Theme.h"

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// The text of normalised knob position v in the control's own formatting.
juce::String formatted (const tonquill::ParamInfo& control, double v)
{
    return juce::String::fromUTF8 (control.valueText (control.valueFromNormalised ((float) v)).c_str());
}

// The tree must hold a parameter with this id, as the result is a reference; the assertion stops a
// debug build if it doesn't.
juce::RangedAudioParameter& parameterOf (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    auto* parameter = tree.getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}
} // namespace

ControlCard::ControlCard (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
    : toggleSwitch (parameterOf (tree, parameterId))
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // From 225° to 495° clockwise from the top, a 270° sweep with the gap at the bottom.
    knob.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
    knob.setMouseDragSensitivity (180);
    knob.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // Declared after knob in the class, so it is destroyed first and never outlives the slider it
    // listens to.
    knobAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterId, knob);

    // Must follow the attachment, which installs its own text function on the slider. The lambda
    // holds the shared info, not a copy of the control.
    knob.textFromValueFunction = [control = info] (double v) { return formatted (*control, v); };
    knob.onValueChange = [this] { repaint(); };
    toggleSwitch.onChange = [this] { repaint(); };

    addAndMakeVisible (knob);
    addChildComponent (toggleSwitch);
}

// Overwrites the object info points to instead of replacing the pointer; the knob's text function
// holds the same pointer and would otherwise keep formatting with the previous control.
void ControlCard::show (const tonquill::ParamInfo& control)
{
    *info = control;
    title = juce::String::fromUTF8 (control.name.c_str());
    isToggle = control.kind == tonquill::ParamKind::Toggle;

    const int steps = isToggle ? 0 : (int) control.choices.size();
    // DiscLookAndFeel reads this property to draw one dot per step around the knob.
    knob.getProperties().set ("steps", steps);
    // Four choices give an interval of 1/3, so the knob snaps to 0, 1/3, 2/3 and 1. With fewer
    // than two there is nothing to divide by, and an interval of 0 leaves the knob continuous.
    knob.setRange (0.0, 1.0, steps >= 2 ? 1.0 / (steps - 1) : 0.0);
    knob.setDoubleClickReturnValue (true, control.normalisedFromValue (control.init));

    knob.setTitle (title);
    toggleSwitch.setTitle (title);
    knob.setVisible (! isToggle);
    toggleSwitch.setVisible (isToggle);
    repaint();
}

juce::String ControlCard::valueText() const
{
    if (isToggle)
        return toggleSwitch.isOn() ? "On" : "Off";

    return formatted (*info, knob.getValue());
}

void ControlCard::paint (juce::Graphics& g)
{
    const auto& theme = currentTheme();
    const auto r = painting::innerBounds (*this);
    juce::Path shape;

    if (theme.archedCard)
    {
        // Only the top corners take this radius. A card less than 92 px wide gets half its width,
        // which makes the top a full semicircle.
        const auto top = juce::jmin (r.getWidth() / 2.0f, 46.0f);
        shape.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), top, top, true, true, false, false);
    }
    else
    {
        shape.addRoundedRectangle (r, 18.0f);
    }

    g.setColour (theme.panel.withAlpha (theme.dark ? 0.7f : 0.74f));
    g.fillPath (shape);
    g.setColour (theme.line);
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    const auto w = getWidth();
    g.setColour (theme.ink);
    g.setFont (theme.body (13.0f, true));
    painting::drawCentredText (g, title, { 8, 22, juce::jmax (w - 16, 0), 18 }, 0.75f);
    g.setFont (theme.body (12.5f, false));
    painting::drawCentredText (g, valueText(), { 4, getHeight() - 34, w - 8, 18 }, 0.75f);
}

void ControlCard::resized()
{
    const auto w = getWidth();
    // Knob and switch are centred on the card and share nearly the same middle, y 80 and 81, so a
    // change of control doesn't shift the layout.
    knob.setBounds (w / 2 - 36, 44, 72, 72);
    toggleSwitch.setBounds (w / 2 - 27, 66, 54, 30);
}
