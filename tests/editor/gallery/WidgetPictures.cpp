// The knob cards, switches, main button, callout and text buttons.

#include "Gallery.h"
#include "KnobProcessor.h"

#include "kit/ActionButton.h"
#include "kit/Callout.h"
#include "kit/ControlCard.h"

namespace
{
// The colour a translucent fill leaves on the bare sheet, for comparing with a finished pixel.
juce::Colour overBackground (const Theme& t, juce::Colour c)
{
    return t.background.overlaidWith (c);
}

// Fills in the name, unit and range only; the other fields keep their defaults. Callers that want
// a toggle or a menu change the kind afterwards.
tonquill::ParamInfo continuous (const char* name, const char* unit, float min, float max, float init)
{
    tonquill::ParamInfo info;
    info.name = name;
    info.unit = unit;
    info.min = min;
    info.max = max;
    info.init = init;
    return info;
}

// The value is normalised from 0 to 1, whatever range the card shows. The id must be one the
// processor's tree has, since getParameter returns null for an unknown one.
void setKnob (KnobProcessor& processor, const juce::String& id, float value)
{
    processor.tree.getParameter (id)->setValueNotifyingHost (value);
}

// The second probe, at (68, 159), is on the middle line of the first card (16 + 52) and 7 points
// above its bottom edge at 166, where only the card's translucent fill is expected.
const gallery::Register knobCards (
    "knob-cards",
    []
    {
        // The processor comes first so that it outlives the cards, which are built on its tree.
        KnobProcessor processor;
        ControlCard size (processor.tree, "knob1"), freeze (processor.tree, "knob2"), mode (processor.tree, "knob3"),
            mix (processor.tree, "knob4");

        size.show (continuous ("Size", "s", 0.1f, 8.0f, 1.2f));

        auto toggle = continuous ("Freeze", "", 0.0f, 1.0f, 0.0f);
        // The flag and the kind are both set, so the description says the same thing whichever of
        // them is read.
        toggle.toggle = true;
        toggle.kind = tonquill::ParamKind::Toggle;
        freeze.show (toggle);

        auto menu = continuous ("Mode", "", 0.0f, 2.0f, 0.0f);
        menu.kind = tonquill::ParamKind::Menu;
        // Each choice has a value inside the range from 0 to 2 given above.
        menu.choices = { { "Hall", 0.0f }, { "Room", 1.0f }, { "Plate", 2.0f } };
        mode.show (menu);

        mix.show (continuous ("Mix", "%", 0.0f, 100.0f, 50.0f));
        mix.setEnabled (false);

        // Values are set after show(), so they are the last thing to act on the cards. For the
        // menu, 0.5 is halfway along 0 to 2, which is 1.0, the value of Room.
        setKnob (processor, "knob1", 0.62f);
        setKnob (processor, "knob2", 1.0f);
        setKnob (processor, "knob3", 0.5f);
        setKnob (processor, "knob4", 0.3f);

        // Four cards of 104 with gaps of 16 and the same margin at both ends make 16 + 4 * 120 =
        // 496. The captions below step by the same 120.
        gallery::Sheet sheet (496, 190);
        sheet.place (size, { 16, 16, 104, 150 });
        sheet.place (freeze, { 136, 16, 104, 150 });
        sheet.place (mode, { 256, 16, 104, 150 });
        sheet.place (mix, { 376, 16, 104, 150 });
        sheet.painter = [] (juce::Graphics& g)
        {
            int x = 16;
            for (auto* label : { "continuous", "toggle", "menu of 3", "disabled" })
            {
                gallery::caption (g, label, { x, 170, 104, 14 });
                x += 120;
            }
        };
        return sheet.render();
    },
    { gallery::sheetProbe (4, 4, [] (const Theme& t) { return t.background; }),
      gallery::sheetProbe (68, 159,
                           [] (const Theme& t) { return overBackground (t, t.panel.withAlpha (t.dark ? 0.7f : 0.74f)); }) });

// The two probes look at opposite ends: 44 points into the switch that is off, where the panel
// colour is expected, and 9 points into the one that is on, where it is the accent.
const gallery::Register switches (
    "switches",
    []
    {
        KnobProcessor processor;
        // The parameters get their values before the switches are built on them, so the switches
        // can start in the right position without waiting for a change.
        setKnob (processor, "knob1", 0.0f);
        setKnob (processor, "knob2", 1.0f);
        ToggleSwitch off (*processor.tree.getParameter ("knob1")), on (*processor.tree.getParameter ("knob2"));

        gallery::Sheet sheet (180, 70);
        sheet.place (off, { 24, 16, 54, 30 });
        sheet.place (on, { 102, 16, 54, 30 });
        sheet.painter = [] (juce::Graphics& g)
        {
            gallery::caption (g, "off", { 24, 50, 54, 14 });
            gallery::caption (g, "on", { 102, 50, 54, 14 });
        };
        return sheet.render();
    },
    { gallery::sheetProbe (24 + 44, 16 + 15, [] (const Theme& t) { return t.panel.withAlpha (1.0f); }),
      gallery::sheetProbe (102 + 9, 16 + 15, [] (const Theme& t) { return t.accent; }) });

// The pill's left end, clear of the label.
constexpr float pillProbeX = 16 + 12;
// Halfway down a button 78 points high. The coordinates are for a button at the sheet's origin;
// the second probe adds 96 to reach the row below.
constexpr float pillProbeY = 16 + 23;

const gallery::Register actionButtons (
    "action-button",
    []
    {
        struct Case
        {
            const char* caption;
            float fold;
            float pulse;
            bool enabled;
            juce::Button::ButtonState state;
        };
        // A pulse of -1 means none, as the loop only passes on values from 0 up. The order matters
        // to the probes: the case at index 0 is expected in the accent colour, and index 2, the
        // first of the second row with fold 0.9, in successDeep.
        const Case cases[] = {
            { "fold 0", 0.0f, -1.0f, true, juce::Button::buttonNormal },
            { "fold 0.42", 0.42f, -1.0f, true, juce::Button::buttonNormal },
            { "fold 0.9", 0.9f, -1.0f, true, juce::Button::buttonNormal },
            { "fold 0, pulse 0.35", 0.0f, 0.35f, true, juce::Button::buttonNormal },
            { "fold 0.9, hovered", 0.9f, -1.0f, true, juce::Button::buttonOver },
            { "fold 0, disabled", 0.0f, -1.0f, false, juce::Button::buttonNormal },
        };

        gallery::Sheet sheet (560, 300);
        std::vector<std::unique_ptr<ActionButton>> buttons;

        for (size_t i = 0; i < std::size (cases); ++i)
        {
            const auto& c = cases[i];
            auto button = std::make_unique<ActionButton>();
            button->setLabels ("Copy prompt", "Paste reply");
            button->setFold (c.fold);

            if (c.pulse >= 0.0f)
                button->setPulse (c.pulse, true);

            button->setEnabled (c.enabled);
            // The button widens with its fold: 196 + 32 = 228 at fold 0, and 196 + 27 + 32 = 255
            // at 0.9. Even at fold 1 it would be 258, which stays inside the column width of 270.
            const auto width = juce::roundToInt (196.0f + 30.0f * c.fold) + 32;
            // Cases fill two columns row by row: index 3 goes to column 1, row 1, at (270, 96).
            sheet.place (*button, { (int) (i % 2) * 270, (int) (i / 2) * 96, width, 78 });
            // The state is set last, because enabling or showing a JUCE button makes it work out
            // its state again.
            button->setState (c.state);
            buttons.push_back (std::move (button));
        }

        // The cases may be captured by reference because render() calls the painter while they are
        // still in scope.
        sheet.painter = [&] (juce::Graphics& g)
        {
            for (size_t i = 0; i < std::size (cases); ++i)
                gallery::caption (g, cases[i].caption, { (int) (i % 2) * 270, (int) (i / 2) * 96 + 76, 258, 14 });
        };
        return sheet.render();
    },
    { gallery::sheetProbe (pillProbeX, pillProbeY, [] (const Theme& t) { return t.accent; }),
      gallery::sheetProbe (pillProbeX, 96 + pillProbeY, [] (const Theme& t) { return t.successDeep; }) });

const gallery::Register callouts (
    "callout",
    []
    {
        Callout full, titleOnly;
        full.setText ("Nothing to build", "The reply has no Faust code. Copy the whole reply from your chat, then press Paste reply again.");
        // An empty message gives the callout with a title alone.
        titleOnly.setText ("Copied", {});

        // The taller callout sets the height, with 16 points above it and 24 below: preferred
        // heights of 100 and 40 would give a sheet 140 high.
        gallery::Sheet sheet (600, 40 + juce::jmax (full.preferredHeight(), titleOnly.preferredHeight()));
        sheet.place (full, { 16, 16, 272, full.preferredHeight() });
        sheet.place (titleOnly, { 312, 16, 272, titleOnly.preferredHeight() });
        return sheet.render();
    },
    { gallery::sheetProbe (16 + 6, 16 + 20, [] (const Theme& t) { return t.panel.withAlpha (1.0f); }) });

const gallery::Register textButtons (
    "text-buttons",
    []
    {
        struct Case
        {
            const char* text;
            const char* flag;
            bool toggled;
            bool enabled;
            int width;
        };
        // The first three widths are also built into the probes. Buttons start at 84, then 84 +
        // 120 + 12 = 216, then 216 + 96 + 12 = 324, and each probe is 6 points further in.
        // Changing the order or those widths moves the buttons away from their probes.
        const Case cases[] = {
            { "Save preset", "primary", false, true, 120 }, { "Delete", "danger", false, true, 96 },
            { "Presets", "", false, true, 96 },             { "Hear original", "", true, true, 120 },
            { "Drums", "chip", false, true, 72 },           { "Vocals", "chip", true, true, 72 },
            { "Save preset", "primary", false, false, 120 },
        };
        // One state for each row, in the same order as the row labels drawn by the painter.
        const juce::Button::ButtonState states[] = { juce::Button::buttonNormal, juce::Button::buttonOver,
                                                     juce::Button::buttonDown };

        // The seven buttons and their gaps end at 852, just inside the 860-point width.
        gallery::Sheet sheet (860, 160);
        std::vector<std::unique_ptr<juce::TextButton>> buttons;

        for (int row = 0; row < 3; ++row)
        {
            int x = 84;

            for (const auto& c : cases)
            {
                auto button = std::make_unique<juce::TextButton> (c.text);

                // The flag is used as a property name, and a JUCE identifier must not be empty, so
                // a button with an empty flag gets no property.
                if (*c.flag != 0)
                    button->getProperties().set (c.flag, true);

                button->setToggleState (c.toggled, juce::dontSendNotification);
                button->setEnabled (c.enabled);
                const auto height = juce::String (c.flag) == "chip" ? 28 : 32;
                // Chips are 28 high in a 32-point row, so they start 2 points lower to stay
                // centred: in row 1 that is 16 + 48 + 2 = 66.
                sheet.place (*button, { x, 16 + row * 48 + (32 - height) / 2, c.width, height });
                // A disabled button is not given the row's state, so it is drawn the same way in
                // all three rows. As the state comes after placing, becoming visible does not
                // reset it.
                if (c.enabled)
                    button->setState (states[row]);
                x += c.width + 12;
                buttons.push_back (std::move (button));
            }
        }

        sheet.painter = [] (juce::Graphics& g)
        {
            int y = 16;
            for (auto* label : { "normal", "hovered", "pressed" })
            {
                // Labels are 32 high and step by 48 like the rows, which centres each one on its
                // buttons.
                gallery::caption (g, label, { 8, y, 68, 32 });
                y += 48;
            }
        };
        return sheet.render();
    },
    { gallery::sheetProbe (84 + 6, 32, [] (const Theme& t) { return t.accent; }),
      gallery::sheetProbe (84 + 132 + 6, 32, [] (const Theme& t) { return t.danger.darker (0.15f); }),
      gallery::sheetProbe (84 + 132 + 108 + 6, 32,
                           [] (const Theme& t) { return overBackground (t, t.panel.withAlpha (t.panelAlpha)); }) });
} // namespace
