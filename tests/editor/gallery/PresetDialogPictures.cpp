// The save box, the unsaved-changes question, the toast and the top bar's three menus.

#include "Gallery.h"
#include "PresetFolders.h"

#include "kit/PaintedPanel.h"
#include "presets/Popover.h"
#include "presets/PresetFlow.h"
#include "presets/PresetMenus.h"
#include "presets/ToastPainting.h"

namespace
{
constexpr int margin = 20;

// The popover on a sheet, shown on screen so its name box has the focus as it would in the window.
template <typename Show>
juce::Image popoverPicture (Show&& show)
{
    // The example files are written before the library is constructed, so it can find them. The
    // popover's hint refers to the library and therefore comes after it, to be destroyed first.
    PresetFolders folders;
    folders.writeExamples();
    PresetLibrary library;

    Popover popover;
    popover.nameHint = [&library] (const juce::String& typed)
    {
        return presetflow::saveHint (typed, library, true, "Tape Echo");
    };

    // This size is provisional, since the card's bounds are only read after its content has been
    // shown and its corner moved to the margin. A card of 300 by 150 would then end at (320, 170)
    // and give a sheet of 340 by 210, with 20 extra points below.
    gallery::Sheet sheet (100, 100);
    sheet.addChildComponent (popover);
    sheet.addToDesktop (0);
    sheet.setVisible (true);

    show (popover);
    popover.setCardTopLeft ({ margin, margin });
    const auto card = popover.cardBounds();
    sheet.setSize (card.getRight() + margin, card.getBottom() + margin + 20);

    // Rendered before the sheet leaves the desktop, because a component that is not showing cannot
    // hold keyboard focus.
    auto image = sheet.render();
    sheet.removeFromDesktop();
    return image;
}

// x and y count from the card's own corner, which popoverPicture puts at the margin: (292, 50)
// becomes (312, 70) on the sheet.
gallery::Probe cardFill (float x, float y)
{
    return gallery::sheetProbe (margin + x, margin + y, [] (const Theme& t) { return t.panel.withAlpha (1.0f); });
}

const gallery::Register savePopover (
    "save-popover",
    []
    {
        return popoverPicture ([] (Popover& p) { p.showSave (presetflow::saveTitle (true, true), "Tape Echo"); });
    },
    { cardFill (292, 50), gallery::sheetProbe (4, 4, [] (const Theme& t) { return t.background; }) });

const gallery::Register unsavedQuestion (
    "unsaved-question",
    []
    {
        return popoverPicture ([] (Popover& p)
        {
            const auto q = presetflow::unsavedQuestion (true, "Tape Echo", "Small Room", "Tape Echo 2");
            p.showQuestion (q.title, q.message);
        });
    },
    { cardFill (372, 80) });

const gallery::Register toast (
    "toast",
    []
    {
        PaintedPanel panel;
        panel.painter = [] (juce::Graphics& g, PaintedPanel& p)
        {
            paintToast (g, p, presetflow::savedThenLoadedToast ("Tape Echo 2", "Small Room"));
        };

        // The sheet is the panel plus the margin on each side: 360 + 40 by 38 + 40. The probe is
        // halfway across and two points below the panel's top edge, above the text.
        gallery::Sheet sheet (400, 78);
        sheet.place (panel, { margin, margin, 360, 38 });
        return sheet.render();
    },
    { gallery::sheetProbe (margin + 180, margin + 2, [] (const Theme& t) { return t.panel.withAlpha (1.0f); }) });

const gallery::Register presetMenu (
    "preset-menu",
    []
    {
        PresetFolders folders;
        folders.writeExamples();
        PresetLibrary library;
        // Nothing reads the ids back, as the picture never chooses an item.
        juce::StringArray ids;

        const auto menu = menus::presetMenu (library.allPresets, "factory:tape_echo", ids, gallery::lookAndFeel());
        // A single column keeps a long preset list from being split into several side by side.
        return gallery::menuPicture (menu, juce::PopupMenu::Options().withMaximumNumColumns (1).withStandardItemHeight (26));
    },
    { gallery::menuBackgroundProbe() });

// The current look is read when the maker runs, not when it is registered, so each look's picture
// passes its own look to the menu. The same holds for the settings menu.
const gallery::Register themeMenu (
    "theme-menu",
    [] { return gallery::menuPicture (menus::themeMenu (currentTheme().look, gallery::lookAndFeel()), {}); },
    { gallery::menuBackgroundProbe() });

const gallery::Register settingsMenu (
    "settings-menu",
    []
    {
        return gallery::menuPicture (menus::settingsMenu (currentTheme().look, { 0.5f, 30, false }, gallery::lookAndFeel()), {});
    },
    { gallery::menuBackgroundProbe() });
} // namespace
