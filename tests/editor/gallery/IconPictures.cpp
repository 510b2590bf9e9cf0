// Every icon, the icon buttons' states and the link buttons.

#include "Gallery.h"

#include "kit/LinkButton.h"
#include "kit/Painting.h"

namespace
{
using Icon = IconButton::Icon;

// Both loops over this table count to a literal 8, so a new icon means changing them too. The
// large row already ends at 16 + 7 * 62 + 50 = 500 of the sheet's 520 points, so a ninth shape
// would need a wider sheet.
constexpr Icon allIcons[] = { Icon::ChevronLeft, Icon::ChevronRight, Icon::CircleArrow, Icon::Cross,
                              Icon::Star,        Icon::Magnifier,    Icon::Pencil,      Icon::Gear };

// The probe at (34, 89) is on the vertical middle line of the first circled button, five points
// below its top, where the panel colour should fill the circle.
const gallery::Register icons (
    "icons",
    []
    {
        gallery::Sheet sheet (520, 250);
        // The buttons are declared after the sheet and so are destroyed before it; a JUCE
        // component takes itself out of its parent when it is deleted.
        std::vector<std::unique_ptr<IconButton>> buttons;

        // The returned reference stays valid when later calls grow the vector, because only the
        // pointers move and the buttons stay where they are on the heap.
        const auto add = [&] (Icon icon, juce::Rectangle<int> bounds) -> IconButton&
        {
            buttons.push_back (std::make_unique<IconButton> (icon, "icon"));
            sheet.place (*buttons.back(), bounds);
            return *buttons.back();
        };

        // Every icon as a plain 36 px button.
        for (int i = 0; i < 8; ++i)
            add (allIcons[i], { 16 + i * 52, 16, 36, 36 });

        // States: circled, star on and off, hovered, pressed, disabled.
        add (Icon::Gear, { 16, 84, 36, 36 }).circled = true;
        add (Icon::Cross, { 68, 84, 36, 36 }).circled = true;
        add (Icon::Star, { 120, 84, 36, 36 }).on = true;
        add (Icon::Star, { 172, 84, 36, 36 });
        // setState forces the hovered or pressed drawing without a mouse.
        add (Icon::ChevronRight, { 224, 84, 36, 36 }).setState (juce::Button::buttonOver);
        add (Icon::ChevronRight, { 276, 84, 36, 36 }).setState (juce::Button::buttonDown);
        auto& disabled = add (Icon::Gear, { 328, 84, 36, 36 });
        disabled.circled = true;
        disabled.setEnabled (false);
        auto& disabledStar = add (Icon::Star, { 380, 84, 36, 36 });
        disabledStar.on = true;
        disabledStar.setEnabled (false);
        // At 24 points high this button starts at 90 instead of 84, which puts its middle at 102,
        // level with the 36-point buttons beside it.
        add (Icon::Magnifier, { 432, 90, 48, 24 });

        sheet.painter = [] (juce::Graphics& g)
        {
            const auto& theme = currentTheme();
            // One label for each button of the second row, in the same order. Label cells start 8
            // points left of the buttons and are 52 wide, so the first is centred on 8 + 26 = 34,
            // the same as the button at 16 + 18.
            const char* labels[] = { "circled", "circled", "star on", "star", "hover", "down", "disabled", "disabled", "wide" };

            for (int i = 0; i < 9; ++i)
                gallery::caption (g, labels[i], { 8 + i * 52, 122, 52, 14 });

            // The paths large, for their shape.
            g.setColour (theme.ink);
            for (int i = 0; i < 8; ++i)
                g.strokePath (IconButton::iconPath (allIcons[i], { 16.0f + (float) i * 62.0f, 160.0f, 50.0f, 50.0f }),
                              painting::roundedStroke (2.0f));
        };
        return sheet.render();
    },
    { gallery::sheetProbe (16 + 18, 84 + 5, [] (const Theme& t) { return t.panel.withAlpha (1.0f); }) });

const gallery::Register links (
    "link-buttons",
    []
    {
        struct Case
        {
            const char* text;
            bool danger;
            bool icon;
            bool hovered;
        };
        // The last case repeats the text of the second with hover on, for comparing the two
        // states.
        const Case cases[] = {
            { "Edit request", false, true, false }, { "Reset controls", false, false, false },
            { "Rename", false, false, false },      { "Delete", true, false, false },
            { "Skip", false, false, false },        { "Reset controls", false, false, true },
        };

        gallery::Sheet sheet (620, 56);
        std::vector<std::unique_ptr<LinkButton>> buttons;
        int x = 16;

        for (const auto& c : cases)
        {
            buttons.push_back (std::make_unique<LinkButton> (c.text, c.danger, c.icon));
            auto& link = *buttons.back();
            sheet.place (link, { x, 16, link.idealWidth(), 24 });

            if (c.hovered)
                link.setState (juce::Button::buttonOver);

            // Positions follow from the measured widths, so where a link lands depends on its text
            // and font. That is why the only probe is the sheet's corner, which no link covers.
            x += link.idealWidth() + 24;
        }

        return sheet.render();
    },
    { gallery::sheetProbe (4, 4, [] (const Theme& t) { return t.background; }) });
} // namespace
