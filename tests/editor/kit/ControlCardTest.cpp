/*
 * Checks that a card shows either a switch or a knob for the control it is given, and that both
 * stay in step with one host parameter. Tests describe a control, pass it to show(), then move the
 * widget and read the parameter, or move the parameter and read the widget and its text. The
 * parameter runs from 0 to 1 whatever the range of the control, and the card converts it for
 * display. The knob's drawing is tested separately, by painting it and probing single pixels.
 */
#include "kit/ControlCard.h"
#include "kit/DiscLookAndFeel.h"
#include "KnobProcessor.h"
#include "Rendering.h"

#include <gtest/gtest.h>

namespace
{
tonquill::ParamInfo control (const char* name, tonquill::ParamKind kind, std::vector<tonquill::Choice> choices = {})
{
    tonquill::ParamInfo info;
    info.name = name;
    info.kind = kind;
    info.toggle = kind == tonquill::ParamKind::Toggle;
    info.choices = std::move (choices);
    info.min = 0.0f;
    // Choices are numbered from 0, so three of them give a max of 2 and a single one gives 0,
    // equal to min. The count comes from info.choices because the argument has been moved from.
    info.max = info.choices.empty() ? 1.0f : (float) info.choices.size() - 1.0f;
    return info;
}

struct CardFixture : testing::Test
{
    // Takes the normalised value from 0 to 1, not one in the control's own range.
    void setKnob (float value) { processor.tree.getParameter ("knob2")->setValueNotifyingHost (value); }
    float knob() const { return processor.value ("knob2"); }

    // Has to stay above the card, which is built on its tree and must be destroyed before it.
    KnobProcessor processor;
    ControlCard card { processor.tree, "knob2" };
};

// A single click at 5, 5 without modifiers or dragging. The event points to the component, so it
// may be used only while that lives.
juce::MouseEvent clickOn (juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, { 5.0f, 5.0f }, now, 1, false };
}

using CardTest = CardFixture;

TEST_F (CardTest, AToggleShowsTheSwitchWhichWritesExactlyZeroOrOne)
{
    // Starts between the two states: a switch that merely inverted the value would write 0.7 here
    // instead of 1.
    setKnob (0.3f);
    card.show (control ("Freeze", tonquill::ParamKind::Toggle));
    auto& toggle = card.getSwitch();

    EXPECT_FALSE (card.getKnob().isVisible());
    EXPECT_TRUE (toggle.isVisible());
    EXPECT_EQ (card.valueText(), "Off");

    toggle.mouseDown (clickOn (toggle));
    EXPECT_EQ (knob(), 1.0f);
    EXPECT_EQ (card.valueText(), "On");

    EXPECT_TRUE (toggle.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (knob(), 0.0f);
    EXPECT_TRUE (toggle.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (knob(), 1.0f);
    // An unused key returns false, so it stays available to other components.
    EXPECT_FALSE (toggle.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (knob(), 1.0f);

    // The host moves the parameter: the switch follows, on from 0.5.
    setKnob (0.5f);
    EXPECT_TRUE (toggle.isOn());
    setKnob (0.49f);
    EXPECT_EQ (card.valueText(), "Off");
}

TEST_F (CardTest, AThreeChoiceMenuSnapsTheKnobToItsChoices)
{
    auto menu = control ("Mode", tonquill::ParamKind::Menu, { { "Hall", 0.0f }, { "Room", 1.0f }, { "Plate", 2.0f } });
    menu.init = 2.0f;
    card.show (menu);
    auto& knobSlider = card.getKnob();

    EXPECT_TRUE (knobSlider.isVisible());
    EXPECT_FALSE (card.getSwitch().isVisible());
    EXPECT_EQ ((int) knobSlider.getProperties()["steps"], 3);
    // The default is given in knob positions: choice 2 in the range 0 to 2 is 1.0.
    EXPECT_EQ (knobSlider.getDoubleClickReturnValue(), 1.0);

    // The knob goes to the nearest of 0, 0.5 and 1, with borders at 0.25 and 0.75. So 0.3 is 0.6
    // of a choice and becomes Room, while 0.74 is 1.48 and stays there.
    const std::tuple<double, float, const char*> moves[] = {
        { 0.2, 0.0f, "Hall" }, { 0.3, 0.5f, "Room" }, { 0.74, 0.5f, "Room" }, { 0.8, 1.0f, "Plate" },
    };

    for (const auto& [position, written, text] : moves)
    {
        // The synchronous notification runs the listeners before setValue returns, so the
        // parameter can be read on the next line.
        knobSlider.setValue (position, juce::sendNotificationSync);
        EXPECT_EQ (knob(), written) << position;
        EXPECT_EQ (card.valueText(), text) << position;
    }
}

TEST_F (CardTest, AContinuousControlMovesFreelyAndFormatsWithItsUnit)
{
    auto size = control ("Size", tonquill::ParamKind::Continuous);
    size.min = 0.1f;
    size.max = 8.0f;
    size.init = 1.2f;
    size.unit = "s";

    // A toggle shown before must give way to the knob.
    card.show (control ("Freeze", tonquill::ParamKind::Toggle));
    card.show (size);
    auto& knobSlider = card.getKnob();

    EXPECT_TRUE (knobSlider.isVisible());
    EXPECT_FALSE (card.getSwitch().isVisible());
    EXPECT_EQ ((int) knobSlider.getProperties()["steps"], 0);
    EXPECT_NEAR (knobSlider.getDoubleClickReturnValue(), (1.2 - 0.1) / 7.9, 1e-6);

    knobSlider.setValue (0.37, juce::sendNotificationSync);
    EXPECT_EQ (knob(), 0.37f);
    // 0.1 + 0.37 * 7.9 = 3.023, shown with two decimals.
    EXPECT_EQ (card.valueText(), "3.02 s");

    // The host's change reaches the knob and its text.
    setKnob (1.0f);
    EXPECT_EQ (knobSlider.getValue(), 1.0);
    EXPECT_EQ (card.valueText(), "8.00 s");

    // One choice is no menu: no marks, no snapping.
    card.show (control ("Only", tonquill::ParamKind::Menu, { { "Solo", 0.0f } }));
    knobSlider.setValue (0.37, juce::sendNotificationSync);
    EXPECT_EQ (knob(), 0.37f);
}

// The knob alone, on a transparent 72 × 72 image, as a card draws it.
juce::Image paintKnob (float position, int steps)
{
    DiscLookAndFeel lookAndFeel;
    juce::Slider slider;
    slider.getProperties().set ("steps", steps);
    // The track runs clockwise from 1.25 pi to 2.75 pi, three quarters of a turn, so position 0.5
    // points straight up at 2 pi.
    const auto pi = juce::MathConstants<float>::pi;

    return render (72, 72, [&] (juce::Graphics& g)
                   { lookAndFeel.drawRotarySlider (g, 0, 0, 72, 72, position, 1.25f * pi, 2.75f * pi, slider); });
}

juce::Point<int> onCircle (float angle, float radius)
{
    // Angles run clockwise from twelve o'clock around 36, 36. Taking off 0.5 turns a coordinate
    // into the index of the pixel centred there: 1.25 pi at radius 36 gives 10, 61.
    return { juce::roundToInt (36.0f + radius * std::sin (angle) - 0.5f), juce::roundToInt (36.0f - radius * std::cos (angle) - 0.5f) };
}

TEST (KnobDrawingTest, StepDotsValueArcAndPointer)
{
    const ScopedLook look (Theme::Look::Glow);
    const auto& theme = currentTheme();
    const auto pi = juce::MathConstants<float>::pi;
    const auto start = 1.25f * pi;

    // Three dots at the start, middle and end of the track, the current one at full ink.
    const auto menu = paintKnob (0.5f, 3);
    EXPECT_EQ (menu.getPixelAt (onCircle (2.0f * pi, 36.0f).x, onCircle (2.0f * pi, 36.0f).y), theme.ink);

    for (auto end : { start, 2.75f * pi })
        EXPECT_TRUE (near (menu.getPixelAt (onCircle (end, 36.0f).x, onCircle (end, 36.0f).y), theme.ink.withAlpha (0.35f), 4));

    for (int steps : { 0, 1 })
        EXPECT_EQ (paintKnob (0.5f, steps).getPixelAt (onCircle (2.0f * pi, 36.0f).x, onCircle (2.0f * pi, 36.0f).y).getAlpha(),
                   0) << steps;

    // The value arc starts at the track's start; at 0 only the track shows, and the pointer still does.
    const auto arc = onCircle (start + 0.3f, 30.0f);
    EXPECT_TRUE (near (paintKnob (0.5f, 0).getPixelAt (arc.x, arc.y), theme.highlight));
    EXPECT_TRUE (near (paintKnob (0.0f, 0).getPixelAt (arc.x, arc.y), theme.ink.withAlpha (0.18f)));

    const auto pointer = onCircle (start, 9.0f);
    EXPECT_TRUE (near (paintKnob (0.0f, 0).getPixelAt (pointer.x, pointer.y), theme.ink, 40));
}
} // namespace
