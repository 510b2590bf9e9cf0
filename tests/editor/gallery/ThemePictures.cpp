// The theme chip and swatches, the name and expand buttons, and the look's type.

#include "Gallery.h"

#include "kit/ExpandButton.h"
#include "kit/NameButton.h"
#include "kit/TextDrawing.h"
#include "kit/ThemeChip.h"

namespace
{
// The last two probes test the middles of the first two swatches, at x = 16 + 20 and 16 + 64 + 20.
// They name Glow and Droplet, so they rely on Theme::all() starting with those two in that order;
// reordering the looks means changing the probes.
const gallery::Register chips (
    "theme-chip",
    []
    {
        ThemeChip chip, hoveredChip;
        NameButton name, hoveredName;
        ExpandButton grow, shrink;

        // Both buttons get the same text so that they have the same ideal width, which the
        // positions below count on when they use twice the width of one.
        for (auto* button : { &name, &hoveredName })
            button->setButtonText ("Velvet Echo");

        shrink.setExpanded (true);

        gallery::Sheet sheet (520, 130);
        sheet.place (chip, { 16, 20, 40, 26 });
        sheet.place (hoveredChip, { 72, 20, 40, 26 });
        sheet.place (name, { 132, 19, name.idealWidth(), 28 });
        sheet.place (hoveredName, { 150 + name.idealWidth(), 19, hoveredName.idealWidth(), 28 });
        // With an ideal width of 100 the names cover 132 to 232 and 250 to 350, and the expand
        // buttons start at 370 and 414. The row fits the 520-point sheet up to a width of 137.
        sheet.place (grow, { 170 + 2 * name.idealWidth(), 17, 32, 32 });
        sheet.place (shrink, { 214 + 2 * name.idealWidth(), 17, 32, 32 });
        // Hover is forced after the buttons are placed, because a JUCE button works out its state
        // again when it becomes visible and would drop back to normal.
        hoveredChip.setState (juce::Button::buttonOver);
        hoveredName.setState (juce::Button::buttonOver);

        sheet.painter = [] (juce::Graphics& g)
        {
            // Every look's swatch, as the theme menu shows them.
            int x = 16;
            for (auto look : Theme::all())
            {
                drawThemeSwatch (g, { (float) x, 64.0f, 40.0f, 40.0f }, look);
                // The caption is 60 wide and starts 10 points left of the swatch, so both are
                // centred on x + 20.
                gallery::caption (g, Theme::get (look).name, { x - 10, 108, 60, 14 });
                x += 64;
            }
        };
        return sheet.render();
    },
    { // The swatch's inner disc is the look's background, in the chip and in each menu swatch.
      gallery::sheetProbe (16.5f + 14.0f, 20.5f + 12.5f, [] (const Theme& t) { return t.background; }),
      gallery::sheetProbe (16 + 20, 84, [] (const Theme&) { return Theme::get (Theme::Look::Glow).background; }),
      gallery::sheetProbe (16 + 64 + 20, 84, [] (const Theme&) { return Theme::get (Theme::Look::Droplet).background; }) });

// The look's faces at the sizes in use, with measured widths underlined to show the measure fits.
const gallery::Register type (
    "type",
    []
    {
        gallery::Sheet sheet (560, 330);
        sheet.painter = [] (juce::Graphics& g)
        {
            const auto& theme = currentTheme();
            float y = 14.0f;

            // Draws one line of text with its underline, then moves y, which is captured by
            // reference, down by the height plus 8. The first call takes y from 14 to 14 + 34 + 8
            // = 56. The order of the calls is therefore the order on the sheet.
            const auto line = [&] (const juce::String& text, const juce::Font& font, juce::Colour colour, float height)
            {
                g.setColour (colour);
                text::drawLine (g, text, font, { 16.0f, y, 520.0f, height }, juce::Justification::centredLeft);
                g.setColour (theme.highlight.withAlpha (0.6f));
                // The underline is as long as the measured width, not the drawn text, so a wrong
                // measure shows as a line that is too short or too long.
                g.fillRect (16.0f, y + height - 1.0f, text::width (font, text), 1.0f);
                y += height + 8.0f;
            };

            line ("Describe the sound", theme.title (27.0f), theme.ink, 34.0f);
            // The typeface's own name and style are printed in that face, so the picture tells
            // which font was really found for the look.
            line ("Velvet Echo  " + theme.title (16.0f).getTypefaceName() + " " + theme.title (16.0f).getTypefaceStyle(),
                  theme.title (16.0f), theme.ink, 22.0f);
            line ("Type what you want to hear, in your own words.", theme.body (15.0f, false), theme.muted, 20.0f);
            line ("The reply  " + theme.body (13.5f, true).getTypefaceName() + " " + theme.body (13.5f, true).getTypefaceStyle(),
                  theme.body (13.5f, true), theme.ink, 20.0f);
            // The escaped bytes are a middle dot in UTF-8.
            line (juce::CharPointer_UTF8 ("2.40 s  \xc2\xb7  Room  \xc2\xb7  On  \xc2\xb7  50 %"), theme.body (12.5f, false), theme.ink, 18.0f);
            line (juce::String::charToString (text::checkMark) + "  Copied to the clipboard", theme.body (13.0f, false),
                  theme.muted, 20.0f);
            line (juce::String::charToString (text::checkMark) + " Checked   " + juce::String::charToString (text::checkMark)
                      + " Safety-tested   " + juce::String::charToString (text::checkMark) + " Playing",
                  theme.body (13.5f, true), theme.successDeep, 20.0f);

            const auto caps = theme.body (12.0f, true);
            const juce::String caption = juce::CharPointer_UTF8 ("How it works  \xc2\xb7  1 of 5");
            g.setColour (theme.muted);
            text::drawSpacedCaps (g, caption, caps, { 16.0f, y, 520.0f, 24.0f }, juce::Justification::centred);
            g.setColour (theme.highlight.withAlpha (0.6f));
            const auto w = text::spacedCapsWidth (caps, caption);
            // The caption is centred in 520 points, so its underline starts at half the space left
            // over: a width of 200 gives 16 + 160 = 176. Spaced capitals have their own measure,
            // as the added spacing makes them wider than plain text::width would say.
            g.fillRect (16.0f + (520.0f - w) / 2.0f, y + 23.0f, w, 1.0f);
            y += 32.0f;

            g.setColour (theme.ink);
            // The last line goes through the framework's own drawText instead of the text helpers
            // and has no underline, since no width is measured for it.
            g.setFont (theme.body (13.0f, false));
            g.drawText ("Regular " + theme.body (13.0f, false).getTypefaceName() + " "
                            + theme.body (13.0f, false).getTypefaceStyle(),
                        juce::Rectangle<float> (16.0f, y, 520.0f, 18.0f), juce::Justification::centredLeft);
        };
        return sheet.render();
    },
    { gallery::sheetProbe (4, 4, [] (const Theme& t) { return t.background; }) });
} // namespace
